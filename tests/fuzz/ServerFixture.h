// The server's content folder and account store for the server fuzz targets: a copy of the small
// content folder beside this file, with a link inside it that points outside, and a fresh store.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "engine/platform/Files.h"
#include "server/AccountStore.h"
#include "server/Api.h"
#include "server/Content.h"
#include "server/Options.h"

namespace tessaly::fuzz {

struct ServerFixture {
    std::filesystem::path root;      // the content folder
    std::filesystem::path outside;   // a folder beside it that must never be served
    server::Options options;
    std::unique_ptr<server::AccountStore> accounts;
    std::unique_ptr<server::Content> content;
    std::unique_ptr<server::Api> api;

    ServerFixture() {
        namespace fs = std::filesystem;
        const fs::path run = RunFolder("tessaly-fuzz-server");
        root = run / "content";
        outside = run / "outside";
        fs::copy(TESSALY_FUZZ_CONTENT, root, fs::copy_options::recursive);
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
        content = std::make_unique<server::Content>(root);
        api = std::make_unique<server::Api>(options, *accounts, *content);
        // The folder is served as it should be, or the run would prove nothing.
        if (!content->Resolve("tessaly/sound/Music-1.mp3") || content->Catalog().size() != 1) std::abort();
    }

    // The one fixture of the run, made on first use.
    static ServerFixture& Shared() {
        static ServerFixture server;
        return server;
    }
};

} // namespace tessaly::fuzz
