#include "world/objects.h"

#include "world/app.h"

CPlayerMobile::~CPlayerMobile()
{
    if (CApp::pPlayer == this)
        CApp::pPlayer = nullptr;
}
