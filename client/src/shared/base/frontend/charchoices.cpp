/*
 * Holds the single creation request and selection state, each built on first use.
 */
#include "frontend/charchoices.h"

CharacterCreation& charCreateRequest()
{
    static CharacterCreation request;
    return request;
}

CharacterSelection& characterSelection()
{
    static CharacterSelection selection;
    return selection;
}
