#pragma once
// Packets cut out of a fuzz input for the packet targets: an input is a run
// of {id selector, length byte (variable ids only), body bytes}.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace ksfuzz {

// Makes packet the next packet of id from data[at]: a variable id's length
// byte gives 3 + its value as the length and goes into the header; the body
// is copied from the input, and one cut short by the input's end stays
// short. at moves past what was taken. False, with nothing taken, when a
// variable id's length byte is missing or the id is not in the table.
bool CutPacket(uint8_t id, const uint8_t* data, size_t size, size_t& at, std::vector<uint8_t>& packet);

// Hands the packet to the handler registered for its id, when there is one.
void DispatchPacket(std::vector<uint8_t>& packet);

// Plays up to 64 rounds of the input: each takes a selector byte that picks
// one of the ids, or (one past them) the player's hand, then cuts that
// packet and dispatches it, after adjust (when given) has seen it. Stops at
// the input's end or a packet that cannot be cut.
void PlayPacketsAndHand(const uint8_t* data, size_t size, const uint8_t* ids, size_t idCount,
                        const std::function<void(uint8_t id, std::vector<uint8_t>& packet)>& adjust = {});

} // namespace ksfuzz
