#include "world/app.h"

char CApp::playerName[64] = "KS Player";
char CApp::acctID[64] = "";
char CApp::acctLastName[64] = "";
char CApp::acctPassword[64] = "";
char CApp::shardName[64] = "";

int CApp::defaultChar = 0;
uint16_t CApp::charSpeechHues[5] = {690, 690, 690, 690, 690};
uint16_t CApp::charEmoteHues[5] = {549, 549, 549, 549, 549};
uint16_t CApp::speechHue = 995;
uint16_t CApp::emoteHue = 995;
int CApp::speechFont = 3;
int CApp::emoteFont = 3;

CClientSock* CApp::pClientSock = nullptr;
ConnectionRecord* CApp::connectionList = nullptr;
int CApp::connectionCount = 0;
ConnectionRecord* CApp::currentConnection = nullptr;

int32_t CApp::quitting = 0;
int32_t CApp::connectPending = 0;
int32_t CApp::loggedIn = 0;

uint32_t CApp::playerSerial = 0;
CPlayerMobile* CApp::pPlayer = nullptr;
int CApp::inGame = 0;
int CApp::targetCursorUp = 0;
int CApp::pendingWarMode = -1;
int CApp::hdConfig = 1;

uint32_t CApp::frameTick = 0;
std::time_t CApp::frameTime = 0;
uint32_t CApp::frameInterval = 50;

// ---- definitions added by the network core ----
uint32_t CApp::connectionKey = 0;
CClientSock* CApp::pRetiredClientSock = nullptr;
uint32_t CApp::serverAddress = 0;
uint16_t CApp::serverPort = 0;
uint8_t CApp::nextLoginKey = 0;
