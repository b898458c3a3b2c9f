#pragma once
// Item and static drawing: CObj::ComputeBounds and CObj::DrawClip.
// Today this draws the item art plainly, hued or translucent; highlights,
// piles, grey forms and censored art come with the world objects.
