#include "services/gms.h"

CGMSSock* gmsSocket = nullptr;

CGMSSock::CGMSSock() = default;

CGMSSock::~CGMSSock()
{
    if (gmsSocket == this)
        gmsSocket = nullptr;
}

void CGMSSock::Poll() {}
