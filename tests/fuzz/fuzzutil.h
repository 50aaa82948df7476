#pragma once

// What the fuzz targets share: a private scratch folder per process, the input written to a file in
// it, and the check that an extraction wrote nothing outside its target folder.
//
// While an input runs, the scratch folder is the current folder and the code under test gets short
// relative names in it ("input.zip", "a/b/out"): its own path differs from machine to machine and run to
// run in length and letters, and what the code does with a path would differ with it. libFuzzer writes
// findings where -artifact_prefix says: give it an absolute one (run.sh does), or they land in the
// scratch folder, which a crash leaves in place.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <unistd.h>

namespace tarnwick::fuzz {

namespace fs = std::filesystem;

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

// The names directly in `folder`.
inline std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.insert(e.path().filename().string());
    return names;
}

// A scratch folder laid out so that an entry escaping the target by up to three levels lands
// somewhere the check looks:
//   <root>/input.<ext>      the fuzz input
//   <root>/a/b/out/         the target folder; <root>, a and b must hold nothing else afterwards
// The root is removed when the process ends normally (a crash leaves it for a look).
class Scratch {
public:
    explicit Scratch(const std::string& inputName) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarnwick-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            fail("cannot make a scratch folder");
        m_root = fs::absolute(pattern);
        m_input = inputName;
        m_target = fs::path("a") / "b" / "out";
        fs::create_directories(m_root / m_target);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // Makes the scratch folder the current one while it lives (one input's run).
    class Inside {
    public:
        explicit Inside(const Scratch& scratch) : m_back(fs::current_path()) {
            if (::chdir(scratch.m_root.c_str()) != 0)
                fail("cannot enter the scratch folder");
        }
        ~Inside() {
            if (::chdir(m_back.c_str()) != 0)
                fail("cannot leave the scratch folder");
        }
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

    private:
        fs::path m_back;
    };

    // Relative to the scratch folder, for use inside it.
    const fs::path& input() const { return m_input; }
    const fs::path& target() const { return m_target; }

    void writeInput(const uint8_t* data, size_t size) const {
        FILE* f = std::fopen(m_input.c_str(), "wb");
        if (f == nullptr)
            fail("cannot write the input file");
        if (size > 0 && std::fwrite(data, 1, size, f) != size)
            fail("cannot write the input file");
        std::fclose(f);
    }

    // Aborts when anything appeared beside the target folder or above it, or when a symbolic link in
    // it resolves outside it; then empties the target folder for the next input.
    void checkConfinedAndClear() const {
        expectOnly(".", {m_input.filename().string(), "a"});
        expectOnly("a", {"b"});
        expectOnly(fs::path("a") / "b", {"out"});
        checkLinks();
        clearTarget();
    }

    // Empties the target folder, whatever modes the entries gave its folders.
    void clearTarget() const {
        std::error_code ec;
        openUp(m_target);
        fs::remove_all(m_target, ec);
        fs::create_directories(m_target, ec);
        if (ec || !namesIn(m_target).empty())
            fail("cannot clear the target folder");
    }

private:
    static void expectOnly(const fs::path& folder, const std::set<std::string>& allowed) {
        for (const std::string& name : namesIn(folder))
            if (!allowed.count(name))
                fail("written outside the target folder: " + (folder / name).string());
    }

    // Gives the owner full access to `folder` and every folder below it (links are not followed).
    static void openUp(const fs::path& folder) {
        std::error_code ec;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.is_directory(ec) && !e.is_symlink(ec))
                openUp(e.path());
    }

    void checkLinks() const {
        std::error_code ec;
        const fs::path base = fs::canonical(m_target, ec);
        const std::string prefix = base.string() + "/";
        auto it =
            fs::recursive_directory_iterator(m_target, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_symlink(ec))
                continue;
            std::error_code rc;
            const fs::path resolved = fs::weakly_canonical(it->path(), rc);
            if (rc) // a loop of links, all inside: harmless
                continue;
            const std::string r = resolved.string();
            if (r != base.string() && r.compare(0, prefix.size(), prefix) != 0)
                fail("link leads outside the target folder: " + it->path().string() + " -> " + r);
        }
    }

    fs::path m_root;
    fs::path m_input;
    fs::path m_target;
};

} // namespace tarnwick::fuzz
