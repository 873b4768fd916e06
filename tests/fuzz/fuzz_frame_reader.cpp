// Feeds arbitrary bytes to the socket frame reader, in read sizes the input itself chooses: a frame
// must come back whole, or fail with "EOF", "DamagedData" or the stream's error, never crash or
// read past what arrived.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "game/net/JsonHelper.h"
#include "game/net/DataClass.h"
#include "game/net/TransportDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte sets the largest read; the rest is the stream.
    const std::size_t chunk = 1 + data[0] % 64;
    const std::uint8_t* stream = data + 1;
    const std::size_t length = size - 1;
    std::size_t at = 0;
    auto read = [&](char* buffer, std::size_t want, std::string&) -> long {
        std::size_t n = std::min({want, chunk, length - at});
        std::memcpy(buffer, stream + at, n);
        at += n;
        return static_cast<long>(n);
    };
    tessaly::TransportDriver::FrameRead frame = tessaly::TransportDriver::SocketReadInsecure(read);
    if (frame.text) {
        if (frame.text->size() + tessaly::TransportDriver::INSECURE_PREFIX_DATA_LENGTH > length) __builtin_trap();
        // What the socket exchange does next with the body.
        (void)tessaly::JsonHelper::GetObject<tessaly::DataClass>(*frame.text);
    } else if (frame.error != "EOF" && frame.error != "DamagedData") {
        __builtin_trap();
    }
    return 0;
}
