#include "game/content/Base64Helper.h"

#include "game/net/JsonHelper.h"

namespace tessaly {

std::string Base64Helper::encode(const Bytes& bytes) { return JsonHelper::EncodeBase64(bytes); }

Bytes Base64Helper::decode(std::string_view text) { return JsonHelper::DecodeBase64(text); }

} // namespace tessaly
