// make-random-language-model OUT [tiny|qwen2.5-1.5b] [WORD...]: writes a
// random-weight GGUF model (see RandomModel.h).
#include "llm/RandomModel.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT [tiny|qwen2.5-1.5b] [WORD...]\n", argv[0]);
        return 2;
    }
    RandomModel::Shape shape = RandomModel::tiny();
    if (argc > 2 && std::strcmp(argv[2], "qwen2.5-1.5b") == 0)
        shape = RandomModel::qwen25_15b();
    else if (argc > 2 && std::strcmp(argv[2], "tiny") != 0) {
        std::fprintf(stderr, "unknown shape %s\n", argv[2]);
        return 2;
    }
    std::vector<std::string> words(argv + (argc > 2 ? 3 : 2), argv + argc);
    const std::string error = RandomModel::write(argv[1], shape, words);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
