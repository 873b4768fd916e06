#include "server/Api.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

#include "server/Log.h"
#include "server/Text.h"

namespace tessaly::server {

using nlohmann::json;

namespace {

// Member lookup the way the game reads JSON: the exact name first, then the name in any letter case.
const json* Member(const json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto exact = object.find(name);
    if (exact != object.end()) return &*exact;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return &*it;
    }
    return nullptr;
}

// A 32-bit integer member; absent, out of range or of another type reads as 0.
std::int32_t Int(const json& object, std::string_view name) {
    const json* v = Member(object, name);
    if (!v) return 0;
    if (v->is_number_integer()) {
        auto n = v->get<std::int64_t>();
        return n >= INT32_MIN && n <= INT32_MAX ? static_cast<std::int32_t>(n) : 0;
    }
    if (v->is_number_float()) {
        double d = v->get<double>();
        return std::isfinite(d) && d == std::floor(d) && d >= INT32_MIN && d <= INT32_MAX ? static_cast<std::int32_t>(d) : 0;
    }
    return 0;
}

std::string String(const json& object, std::string_view name) {
    const json* v = Member(object, name);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

const json& Object(const json& object, std::string_view name) {
    static const json empty = json::object();
    const json* v = Member(object, name);
    return v && v->is_object() ? *v : empty;
}

json Envelope(const json& request, std::int32_t response) {
    json reply = {{"apiVersion", 1}, {"response", response}};
    if (std::int32_t code = Int(request, "request")) reply["request"] = code;
    if (std::int32_t sub = Int(request, "subRequest")) reply["subRequest"] = sub;
    return reply;
}

json Refusal(const json& request, const std::string& message) {
    json reply = Envelope(request, Api::RESPONSE_NOK);
    reply["message"] = message;
    return reply;
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Text(const json& reply) {
    // Invalid UTF-8 inside strings is replaced rather than failing the whole reply.
    return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

Reply Whole(const json& reply) {
    Reply r;
    r.text = Text(reply);
    r.response = Int(reply, "response");
    return r;
}

// The request's name in the metrics: one of a fixed set, never a text of the peer's.
const char* CodeLabel(std::int32_t code, std::int32_t sub) {
    switch (code) {
    case Codes::REQUEST_GET_LIST_MUSIC: return "10";
    case Codes::REQUEST_GET_LATEST_UPDATE_INFO: return "1000";
    case Codes::REQUEST_AUTHENTICATE_SESSION:
        switch (sub) {
        case Codes::REQUEST_GET_VIDEO_AD_AVAILABILITY: return "1009/1056";
        case Codes::REQUEST_PURCHASE_WITH_COINS: return "1009/1116";
        default: return "1009/other";
        }
    case Codes::REQUEST_GET_ASSETS_DATA: return "1041";
    case Codes::REQUEST_DOWNLOAD_ASSET: return "1042";
    case Codes::REQUEST_REGISTER_GUEST_USER: return "1063";
    case Codes::REQUEST_GET_FILE_HASH: return "1125";
    case Codes::REQUEST_GET_STORE_PRODUCTS: return "40000";
    default: return "other";
    }
}

} // namespace

Api::Api(const Options& options, AccountStore& accounts, Content& content, ReplyBudget& budget, Metrics* metrics)
    : _options(options), _accounts(accounts), _content(content), _budget(budget), _metrics(metrics),
      _work(options.databaseThreads, DATABASE_QUEUE, std::chrono::milliseconds(options.databaseTimeoutMs + 1000)) {}

void Api::Handle(std::string_view body, PeerName peer, Done answer) {
    json request = json::parse(body.begin(), body.end(), nullptr, false);
    const char* label = request.is_object() ? CodeLabel(Int(request, "request"), Int(request, "subRequest")) : "unreadable";
    Done done = [label, answer = std::move(answer)](Reply reply) {
        reply.code = label;
        answer(std::move(reply));
    };
    if (!request.is_object()) {
        Log(peer() + ": unreadable request (" + std::to_string(body.size()) + " bytes), answered -100");
        Reply reply = Whole(Refusal(json::object(), "Cannot read the request."));
        reply.malformed = true;
        return done(std::move(reply));
    }
    std::int32_t code = Int(request, "request");
    if (code == REQUEST_GET_ASSETS_DATA || code == REQUEST_GET_LIST_MUSIC) {
        // The catalog is asked for at every start of the game: its text is made once per scan.
        Reply reply;
        reply.text = Envelope(request, RESPONSE_OK).dump();
        reply.text.pop_back();
        reply.text += ",\"assets\":" + *_content.CatalogText() + "}";
        reply.response = RESPONSE_OK;
        return done(std::move(reply));
    }
    if (code == REQUEST_REGISTER_GUEST_USER || code == REQUEST_AUTHENTICATE_SESSION) {
        auto late = [request, peer, ms = _options.databaseTimeoutMs] {
            Log("error", "request given up: the database did not answer in time",
                {{"peer", peer()}, {"code", std::to_string(Int(request, "request"))}, {"ms", std::to_string(ms)}});
            return Whole(Refusal(request, "Something went wrong. Please try again later."));
        };
        auto job = [this, request, peer](Done answer) { Answer(request, peer, answer); };
        // A registration only queues its write for the store's writer threads: it need not wait
        // for a thread of the database work. A session's check reads the database here.
        if (code == REQUEST_REGISTER_GUEST_USER) return _work.RunHere(job, std::move(late), std::move(done));
        return _work.Run(std::move(job), std::move(late), std::move(done));
    }
    Answer(request, std::move(peer), done);
}

void Api::Answer(const json& request, PeerName peer, Done& done) {
    std::int32_t code = Int(request, "request");
    switch (code) {
    case REQUEST_GET_LATEST_UPDATE_INFO: {
        json reply = Envelope(request, RESPONSE_OK);
        json info = json::object();
        if (_options.version) info["version"] = _options.version;
        if (!_options.changes.empty()) info["changes"] = _options.changes;
        if (_options.force) info["isForce"] = true;
        reply["updateInfo"] = info;
        return done(Whole(reply));
    }
    case REQUEST_GET_STORE_PRODUCTS: {
        json reply = Envelope(request, RESPONSE_OK);
        reply["products"] = _content.Products();
        return done(Whole(reply));
    }
    case REQUEST_REGISTER_GUEST_USER:
        // Answered on the writer thread once the new row is on disk.
        return _accounts.RegisterGuest([request, peer, done](std::optional<AccountStore::Account> account) {
            if (!account) {
                Log("error", "registration refused: not stored", {{"peer", peer()}, {"code", "1063"}});
                return done(Whole(Refusal(request, "Registration is not possible right now. Please try again later.")));
            }
            Log("info", "registered guest", {{"peer", peer()}, {"code", "1063"}, {"account", std::to_string(account->id)}});
            json reply = Envelope(request, RESPONSE_OK);
            reply["account"] = {{"id", account->id}, {"gamerTag", account->gamerTag}, {"credential", account->credential}};
            done(Whole(reply));
        });
    case REQUEST_AUTHENTICATE_SESSION:
        return Authenticated(request, Int(request, "subRequest"), std::move(peer), done);
    case REQUEST_GET_FILE_HASH:
        return done(Whole(FileHash(request, peer)));
    case REQUEST_DOWNLOAD_ASSET:
        return done(DownloadAsset(request, peer));
    default:
        Log(peer() + ": unknown request " + std::to_string(code) + ", answered -100");
        return done(Whole(Refusal(request, "Unknown request.")));
    }
}

void Api::Authenticated(const json& request, std::int32_t sub, PeerName peer, Done& done) {
    const json& account = Object(request, "account");
    std::int32_t id = Int(account, "id");
    std::string credential = String(account, "credential");
    AccountStore::Auth auth = id > 0 ? _accounts.Authenticate(id, credential) : AccountStore::Auth::Refused;
    if (auth == AccountStore::Auth::Failed) {
        Log("error", "request failed: the database did not answer",
            {{"peer", peer()}, {"code", "1009/" + std::to_string(sub)}, {"account", std::to_string(id)}});
        return done(Whole(Refusal(request, "Something went wrong. Please try again later.")));
    }
    if (auth != AccountStore::Auth::Ok) {
        Log(peer() + ": request 1009/" + std::to_string(sub) + " for account " + std::to_string(id) +
            " refused: missing or wrong credential");
        return done(Whole(Refusal(request, "Your account could not be verified.")));
    }
    switch (sub) {
    case REQUEST_GET_VIDEO_AD_AVAILABILITY:
        return _accounts.CountVideo(id, NowMs(), _options.videoLimit, [request, peer, done, id](AccountStore::Video video) {
            switch (video) {
            case AccountStore::Video::Allowed:
                return done(Whole(Envelope(request, RESPONSE_OK)));
            case AccountStore::Video::OverLimit:
                Log(peer() + ": account " + std::to_string(id) + " reached the video limit");
                return done(Whole(Refusal(request, "You have watched all the videos for this hour. Please come back later.")));
            case AccountStore::Video::Failed:
                break;
            }
            done(Whole(Refusal(request, "Something went wrong. Please try again later.")));
        });
    case REQUEST_PURCHASE_WITH_COINS: {
        std::string sku = String(Object(request, "product"), "sku");
        json products = _content.Products();
        auto product = std::find_if(products.begin(), products.end(), [&](const json& p) {
            return String(p, "sku") == sku && String(p, "category") == "coins";
        });
        if (sku.empty() || product == products.end()) return done(Whole(Refusal(request, "This product is not for sale.")));
        const json* price = Member(*product, "price");
        auto gems = static_cast<std::int32_t>(price && price->is_number() ? price->get<double>() : 0.0);
        return _accounts.BuyWithGems(
            id, gems, Int(*product, "coins"),
            [request, peer, done, id, sku, row = *product](AccountStore::Purchase purchase, const AccountStore::Account& after) {
                switch (purchase) {
                case AccountStore::Purchase::Done: {
                    Log(peer() + ": account " + std::to_string(id) + " bought " + ForLog(sku));
                    json reply = Envelope(request, RESPONSE_OK);
                    reply["account"] = {{"id", after.id}, {"gamerTag", after.gamerTag}, {"coins", after.coins}};
                    reply["product"] = row;
                    return done(Whole(reply));
                }
                case AccountStore::Purchase::NotEnoughGems:
                    return done(Whole(Refusal(request, "You don't have enough Gems.")));
                case AccountStore::Purchase::Failed:
                    break;
                }
                done(Whole(Refusal(request, "Something went wrong. Please try again later.")));
            });
    }
    default:
        Log(peer() + ": unknown request 1009/" + std::to_string(sub) + ", answered -100");
        return done(Whole(Refusal(request, "Unknown request.")));
    }
}

json Api::FileHash(const json& request, const PeerName& peer) {
    std::string name = String(Object(request, "file"), "name");
    auto path = _content.Resolve(name);
    auto file = path ? _content.Load(*path) : nullptr;
    if (!file) {
        Log(peer() + ": file hash of " + ForLog(name) + " refused: not a content file");
        return Refusal(request, "No such file.");
    }
    json reply = Envelope(request, RESPONSE_OK);
    reply["file"] = {{"name", name},
                     {"size", static_cast<std::int64_t>(file->bytes.size())},
                     {"md5", Base64(file->md5.data(), file->md5.size())}};
    return reply;
}

Reply Api::DownloadAsset(const json& request, const PeerName& peer) {
    std::string name = String(Object(request, "asset"), "name");
    // A song id names the song's audio; anything else is a path inside the content folder.
    auto path = _content.Resolve(IsSongId(name) ? "tessaly/sound/Music-" + name + ".mp3" : name);
    auto file = path ? _content.Load(*path) : nullptr;
    if (!file) {
        Log(peer() + ": download of " + ForLog(name) + " refused: not a content file");
        return Whole(Refusal(request, "No such file."));
    }
    if (file->bytes.size() > MAX_INLINE_FILE) return Whole(Refusal(request, "This file is too large to send this way."));
    json reply = Envelope(request, RESPONSE_OK);
    reply["asset"] = {{"name", name},
                      {"type", IsSongId(name) ? "Music" : "File"},
                      {"size", static_cast<std::int64_t>(file->bytes.size())},
                      {"md5", Base64(file->md5.data(), file->md5.size())},
                      {"base64", ""}};
    if (file->bytes.size() <= ReplyStream::PIECE / 4 * 3) {
        reply["asset"]["base64"] = Base64(file->bytes.data(), file->bytes.size());
        return Whole(reply);
    }
    // A larger file's Base64 text is made piece by piece as the peer takes it (ReplyStream), so a
    // peer that reads slowly or never holds one piece, not the whole reply. Those pieces share
    // one budget.
    ReplyBudget::Share share = _budget.Take(ReplyStream::PIECE);
    if (!share) {
        if (_metrics) _metrics->Refused("reply_memory");
        Log(peer() + ": download of " + ForLog(name) + " refused: " + std::to_string(_budget.Held() >> 10) +
            " KiB of replies are queued, the limit");
        return Whole(Refusal(request, "The server is busy. Please try again in a moment."));
    }
    std::string text = Text(reply);
    // nlohmann::json sorts members by name: "asset" comes first and "base64" last inside it, so
    // the placeholder is the first `"base64":""` of the text.
    std::size_t at = text.find("\"base64\":\"\"");
    Reply r;
    r.response = RESPONSE_OK;
    r.text = text.substr(0, at + 10);
    r.tail = text.substr(at + 10);
    r.file = std::move(file);
    r.share = std::move(share);
    return r;
}

} // namespace tessaly::server
