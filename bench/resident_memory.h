// Resident memory of this process, for the memory budgets of the benchmarks.
#pragma once

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace bench_memory {

inline long ResidentKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::char_traits<char>::length(field));
        }
    }
    return -1;
}

// Resident KiB of the process's mappings, split into the software OpenGL stack
// that SDL's default renderer runs on without a GPU (llvmpipe: LLVM, the DRI
// driver, libGL and its shared-memory image) and allocated memory (the heap and
// anonymous mappings: everything the game and its libraries allocate).
struct ResidentSplit {
    long gl = 0;
    long allocated = 0;
};

inline ResidentSplit ResidentByMapping() {
    ResidentSplit split;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    enum { kOther, kGl, kAllocated } kind = kOther;
    while (std::getline(smaps, line)) {
        if (line.empty()) {
            continue;
        }
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17) {
            // "start-end perms offset dev inode   path"
            std::istringstream fields(line);
            std::string range, perms, offset, dev, inode, path;
            fields >> range >> perms >> offset >> dev >> inode;
            std::getline(fields >> std::ws, path);
            const bool gl = path.find("libLLVM") != std::string::npos ||
                            path.find("/dri/") != std::string::npos ||
                            path.find("libGL") != std::string::npos ||
                            path.find("libgallium") != std::string::npos ||
                            path.rfind("/SYSV", 0) == 0;
            kind = gl ? kGl : (path.empty() || path == "[heap]") ? kAllocated : kOther;
        } else if (line.rfind("Rss:", 0) == 0) {
            const long kib = std::atol(line.c_str() + 4);
            if (kind == kGl) {
                split.gl += kib;
            } else if (kind == kAllocated) {
                split.allocated += kib;
            }
        }
    }
    return split;
}

}  // namespace bench_memory
