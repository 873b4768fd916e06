// The server's content folder and account store for the server fuzz targets: a copy of the small
// content folder beside this file, with a link inside it that points outside, and a fresh store.
// TESSALY_FUZZ_CONTENT names that folder (tests/fuzz/run.sh sets it); it is read at run time so
// that the targets' objects are the same in every clone and come from the compiler cache.
#pragma once
#include <filesystem>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <string>

#include "FuzzSupport.h"
#include "engine/platform/Files.h"
#include "server/AccountStore.h"
#include "server/Api.h"
#include "server/Content.h"
#include "server/Options.h"
#include "server/ReplyStream.h"
#include "server/Text.h"

namespace tessaly::fuzz {

struct ServerFixture {
    std::filesystem::path root;      // the content folder
    std::filesystem::path outside;   // a folder beside it that must never be served
    server::Options options;
    std::unique_ptr<server::AccountStore> accounts;
    std::unique_ptr<server::Content> content;
    std::unique_ptr<server::ReplyBudget> budget;
    std::unique_ptr<server::Api> api;

    ServerFixture() {
        namespace fs = std::filesystem;
        const fs::path run = RunFolder("tessaly-fuzz-server");
        root = run / "content";
        outside = run / "outside";
        const char* contentDir = std::getenv("TESSALY_FUZZ_CONTENT");
        if (!contentDir || !fs::is_directory(contentDir)) {
            std::fprintf(stderr, "TESSALY_FUZZ_CONTENT must name tests/fuzz/content (tests/fuzz/run.sh sets it)\n");
            std::abort();
        }
        fs::copy(contentDir, root, fs::copy_options::recursive);
        fs::create_directories(outside);
        if (!engine::Files::WriteAll(outside / "secret.txt", "not for the game")) std::abort();
        fs::create_directory_symlink(outside, root / "tessaly" / "outside");
        fs::create_symlink(outside / "secret.txt", root / "tessaly" / "notes" / "2-easy.txt");
        options.data = run / "data";
        options.content = root;
        fs::create_directories(options.data);
        std::string error;
        accounts = server::AccountStore::Open(options.data, error);
        if (!accounts) std::abort();
        content = std::make_unique<server::Content>(root, options.data);
        budget = std::make_unique<server::ReplyBudget>(std::size_t{64} << 20);
        api = std::make_unique<server::Api>(options, *accounts, *content, *budget);
        // The folder is served as it should be, or the run would prove nothing.
        if (!content->Resolve("tessaly/sound/Music-1.mp3") || content->Catalog().size() != 1) std::abort();
    }

    // Answers one body as the links do, waiting for a write's answer from the store's writer
    // thread; the whole reply text, with a file's Base64 in its place.
    std::string Answer(std::string_view body, bool& malformed) {
        std::mutex lock;
        std::condition_variable answered;
        std::optional<server::Reply> reply;
        api->Handle(body, [] { return std::string("fuzz"); }, [&](server::Reply r) {
            std::lock_guard<std::mutex> hold(lock);
            reply = std::move(r);
            answered.notify_one();
        });
        std::unique_lock<std::mutex> hold(lock);
        if (!answered.wait_for(hold, std::chrono::seconds(30), [&] { return reply.has_value(); })) std::abort();
        malformed = reply->malformed;
        std::string text = reply->text;
        if (reply->file) text += server::Base64(reply->file->bytes.data(), reply->file->bytes.size());
        return text + reply->tail;
    }

    // The one fixture of the run, made on first use.
    static ServerFixture& Shared() {
        static ServerFixture server;
        return server;
    }
};

} // namespace tessaly::fuzz
