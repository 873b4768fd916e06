/*
 * Converts between a body length and its ten-digit header, and joins header and body for sending.
 */
#include "server/Frame.h"

namespace tessaly::server {

Frame::Header Frame::MakeHeader(std::uint64_t length) {
    Header header{};
    // Fills from the last digit back: 305 becomes seven zeros, then 3, 0, 5.
    for (std::size_t i = HEADER_LENGTH; i-- > 0;) {
        header[i] = static_cast<unsigned char>(length % 10);
        length /= 10;
    }
    return header;
}

Frame::Check Frame::ReadHeader(const Header& header, std::uint64_t& length) {
    // Ten decimal digits are at most 9999999999, which fits 64 bits.
    std::uint64_t value = 0;
    for (unsigned char digit : header) {
        // Refuses digits sent as characters ('0' is 48); `length` is then left unset.
        if (digit > 9) return Check::NotDigits;
        value = value * 10 + digit;
    }
    length = value;
    return value > MAX_BODY ? Check::TooLarge : Check::Ok;
}

std::string Frame::Encode(const std::string& body) {
    Header header = MakeHeader(body.size());
    std::string out(reinterpret_cast<const char*>(header.data()), header.size());
    out += body;
    return out;
}

} // namespace tessaly::server
