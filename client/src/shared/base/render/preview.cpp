#include "render/preview.h"

CMultiTarget* pMultiTarget = nullptr;

CMultiTarget::CMultiTarget() = default;

CMultiTarget::~CMultiTarget()
{
    if (pMultiTarget == this)
        pMultiTarget = nullptr;
}
