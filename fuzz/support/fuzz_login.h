#pragma once
// The login state the packet fuzz targets put back after every input.
#include "core/app.h"

#include <cstdint>
#include <cstring>

namespace ksfuzz {

// What the login packets' handlers change of the login's state, as the
// first input found it: every input starts from it, whatever an earlier one
// stored (a relay's key, the next login key, the selected slot, the
// characters' names).
struct LoginState {
    uint32_t connectionKey = CApp::connectionKey;
    uint8_t nextLoginKey = CApp::nextLoginKey;
    int defaultChar = CApp::defaultChar;
    int32_t lastServerID = CApp::lastServerID;
    int32_t connectPending = CApp::connectPending;
    uint16_t speechHue = CApp::speechHue, emoteHue = CApp::emoteHue;
    char playerName[sizeof CApp::playerName];
    char shardName[sizeof CApp::shardName];
    char names[sizeof CApp::characterNames];
    char passwords[sizeof CApp::characterPasswords];

    LoginState()
    {
        std::memcpy(playerName, CApp::playerName, sizeof playerName);
        std::memcpy(shardName, CApp::shardName, sizeof shardName);
        std::memcpy(names, CApp::characterNames, sizeof names);
        std::memcpy(passwords, CApp::characterPasswords, sizeof passwords);
    }

    void Restore() const
    {
        CApp::connectionKey = connectionKey;
        CApp::nextLoginKey = nextLoginKey;
        CApp::defaultChar = defaultChar;
        CApp::lastServerID = lastServerID;
        CApp::connectPending = connectPending;
        CApp::speechHue = speechHue;
        CApp::emoteHue = emoteHue;
        std::memcpy(CApp::playerName, playerName, sizeof playerName);
        std::memcpy(CApp::shardName, shardName, sizeof shardName);
        std::memcpy(CApp::characterNames, names, sizeof names);
        std::memcpy(CApp::characterPasswords, passwords, sizeof passwords);
    }
};


} // namespace ksfuzz
