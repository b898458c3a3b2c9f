#pragma once
// Packets cut out of a fuzz input for the packet targets: an input is a run
// of {id selector, length byte (variable ids only), body bytes}.
#include <cstddef>
#include <cstdint>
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

} // namespace ksfuzz
