#include "gumps/gump.h"

#include "gumps/gumpmgr.h"

CGump::~CGump()
{
    if (CGumpManager::focusGump == this)
        CGumpManager::focusGump = nullptr;
}

void CGump::HandleKey(int) {}

void CGump::OnChildChanged(CGump*) {}
