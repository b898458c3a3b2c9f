#include "render/preview.h"

CMultiTarget* pMultiTarget = nullptr;

CMultiTarget::CMultiTarget() = default;

CMultiTarget::~CMultiTarget()
{
    if (pMultiTarget == this)
        pMultiTarget = nullptr;
}

void CMultiTarget::LoadMulti(int id, int dx, int dy, int dz)
{
    multiId = id;
    offsetX = dx;
    offsetY = dy;
    offsetZ = dz;
    objList.clear();
}

void CMultiTarget::LoadObjList(int count, const int* list, int dx, int dy, int dz)
{
    multiId = -1;
    offsetX = dx;
    offsetY = dy;
    offsetZ = dz;
    objList.clear();
    for (int i = 0; i < count && list; ++i) {
        const int* r = list + i * 5;
        objList.insert(objList.end(), {r[0], r[1], r[2] - dx, r[3] - dy, r[4] - dz});
    }
}
