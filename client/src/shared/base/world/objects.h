#pragma once
// World object classes. Stand-in until the object family lands: the fields
// the application object reads of a target and of the player's mobile.
#include "platform/memory.h"

#include <cstdint>

class CObj : public CValidatedObject {
public:
    CObj() = default;
    ~CObj() override = default;

    virtual bool IsMobile() const { return false; }
    virtual bool IsGhost() const { return false; }

    int16_t x = 0, y = 0;
    int8_t z = 0;
    uint16_t artId = 0;
    uint16_t hue = 0;
};

class CDynamicObj : public CObj {
public:
    explicit CDynamicObj(uint32_t serial) : serial(serial) {}
    uint32_t serial;
};

class CMobile : public CDynamicObj {
public:
    explicit CMobile(uint32_t serial) : CDynamicObj(serial) {}
    bool IsMobile() const override { return true; }
    bool IsGhost() const override { return ghost; }

    int32_t warMode = 0; // non-zero: war
    uint8_t direction = 0;
    bool ghost = false;
};

// The player's own mobile; its destructor clears CApp::pPlayer.
class CPlayerMobile : public CMobile {
public:
    explicit CPlayerMobile(uint32_t serial) : CMobile(serial) {}
    ~CPlayerMobile() override;

    int lightLevel = 0; // the player's own light
};
