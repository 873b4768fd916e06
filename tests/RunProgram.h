#pragma once
// Runs one of our programs (or a system tool) the way a player or an operator would, in a child
// process of its own, and hands back its exit status and what it printed.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Outcome {
    int status = -1;   // the exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

struct RunOptions {
    std::map<std::string, std::string> set;   // variables to set
    std::vector<std::string> unset;           // variables to remove
    std::filesystem::path cwd;
};

// Runs args[0] (looked up on PATH when it has no slash) with its output in `outFile` and `errFile`.
inline Outcome RunProgram(const std::vector<std::string>& args, const std::filesystem::path& outFile,
                          const std::filesystem::path& errFile, const RunOptions& o = {}) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int fo = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int fe = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fo, 1);
        ::dup2(fe, 2);
        for (const auto& name : o.unset) ::unsetenv(name.c_str());
        for (const auto& [name, value] : o.set) ::setenv(name.c_str(), value.c_str(), 1);
        if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    Outcome r;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = ReadText(outFile);
    r.err = ReadText(errFile);
    return r;
}
