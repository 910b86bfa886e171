// Runs a fuzz target without libFuzzer, so that every build compiles the targets and the test run
// replays them: each file of the folders (or files) named on the command line, then inputs made
// here from a fixed seed (random bytes of several lengths, and each file damaged a few ways). A
// fault shows as the crash or abort it causes; the name of the input that was running is
// printed first so that a crash can be traced to it. A folder or file named that is missing, or a
// folder without a file, fails the run before anything is replayed: random bytes alone rarely get
// past a reader's header check, so a replay without valid seeds would pass without testing.
//     <target>_replay [--generated N] <folder or file>...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Input {
    std::string name;
    Bytes bytes;
};

bool readFile(const std::filesystem::path& path, Bytes& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// Every input runs in a buffer of exactly its size, as libFuzzer gives it, so a sanitizer sees
// a read past its end.
void run(const Input& input)
{
    std::fprintf(stderr, "input %s (%zu bytes)\n", input.name.c_str(), input.bytes.size());
    std::vector<std::uint8_t> copy(input.bytes);
    LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
}

Bytes damaged(const Bytes& original, std::mt19937& random, int how)
{
    Bytes bytes = original;
    const auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::size_t(random() % n); };
    switch (how % 4) {
    case 0: // a few bytes changed
        for (int i = 0; i < 4 && !bytes.empty(); ++i)
            bytes[pick(bytes.size())] = std::uint8_t(random());
        break;
    case 1: // cut short
        bytes.resize(pick(bytes.size() + 1));
        break;
    case 2: { // a piece repeated
        const std::size_t at = pick(bytes.size());
        const std::size_t length = std::min<std::size_t>(bytes.size() - at, 1 + pick(64));
        const Bytes piece(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + length));
        for (int i = 0; i < 1 + int(pick(8)); ++i)
            bytes.insert(bytes.begin() + std::ptrdiff_t(at), piece.begin(), piece.end());
        break;
    }
    default: // bytes at the extremes put in
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t extremes[] = {0x00, 0xFF, 0x7F, 0x80, '\r', '\n', '\t', '\\', '<', '>'};
            bytes.insert(bytes.begin() + std::ptrdiff_t(pick(bytes.size() + 1)), extremes[pick(std::size(extremes))]);
        }
        break;
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int generated = 200;
    std::vector<Input> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--generated") == 0 && i + 1 < argc) {
            generated = std::atoi(argv[++i]);
            continue;
        }
        const std::filesystem::path path(argv[i]);
        std::vector<std::filesystem::path> paths;
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            std::fprintf(stderr, "no seeds: %s does not exist\n", path.string().c_str());
            return 2;
        }
        if (std::filesystem::is_directory(path, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(path, error))
                if (entry.is_regular_file())
                    paths.push_back(entry.path());
            if (paths.empty()) {
                std::fprintf(stderr, "no seeds: %s holds no file\n", path.string().c_str());
                return 2;
            }
            std::sort(paths.begin(), paths.end());
        } else {
            paths.push_back(path);
        }
        for (const auto& file : paths) {
            Input input{file.string(), {}};
            if (!readFile(file, input.bytes)) {
                std::fprintf(stderr, "cannot read %s\n", file.string().c_str());
                return 2;
            }
            files.push_back(std::move(input));
        }
    }

    for (const Input& input : files)
        run(input);

    std::mt19937 random(20261213);
    run({"empty", {}});
    for (int i = 0; i < generated; ++i) {
        // Lengths from a byte to a few thousand, mostly short.
        const std::size_t length = std::size_t(1) << (random() % 13);
        Bytes bytes(1 + random() % length);
        for (std::uint8_t& b : bytes)
            b = std::uint8_t(random());
        run({"random " + std::to_string(i), std::move(bytes)});
    }
    const int perFile = files.empty() ? 0 : std::max(8, generated / int(files.size()));
    for (const Input& input : files)
        for (int i = 0; i < perFile; ++i)
            run({input.name + " damaged " + std::to_string(i), damaged(input.bytes, random, i)});

    std::fprintf(stderr, "%zu files and %d generated inputs ran\n", files.size(),
        1 + generated + perFile * int(files.size()));
    return 0;
}
