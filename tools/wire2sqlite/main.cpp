// wire2sqlite SCHEMA.json OUT.sqlite: generates the client's model mapping database from the
// wire schema. Run by the build; exits non-zero with a message when the schema is wrong.
#include "tools/wire/WireSchema.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: wire2sqlite SCHEMA.json OUT.sqlite\n");
        return 2;
    }
    std::string error;
    auto schema = wire::WireSchema::load(argv[1], &error);
    if (!schema) {
        std::fprintf(stderr, "wire2sqlite: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // Write beside the target and rename, so a failed run never leaves half a database.
    std::string temp = std::string(argv[2]) + ".tmp";
    if (!schema->writeDatabase(temp, &error)) {
        std::fprintf(stderr, "wire2sqlite: %s\n", error.c_str());
        std::remove(temp.c_str());
        return 1;
    }
    if (std::rename(temp.c_str(), argv[2]) != 0) {
        std::perror("wire2sqlite: rename");
        return 1;
    }
    return 0;
}
