#include "server/Text.h"

#include <openssl/evp.h>

#include <cstdio>
#include <vector>

namespace tessaly::server {

std::string Base64(const void* bytes, std::size_t size) {
    std::string out(4 * ((size + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), static_cast<const unsigned char*>(bytes),
                            static_cast<int>(size));
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

} // namespace tessaly::server

namespace tessaly::server {

void AppendEscaped(std::string& out, std::string_view text) {
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
}

std::string ForLog(const std::string& text, std::size_t limit) {
    std::string out = "\"";
    AppendEscaped(out, std::string_view(text).substr(0, limit));
    if (text.size() > limit) out += "...";
    return out + "\"";
}

} // namespace tessaly::server
