#pragma once
// The house placement preview. Stand-in until the preview lands: the object
// WinMain keeps for the whole run, showing nothing.

class CMultiTarget {
public:
    CMultiTarget();
    virtual ~CMultiTarget();
};

// The one preview object, made at start-up.
extern CMultiTarget* pMultiTarget;
