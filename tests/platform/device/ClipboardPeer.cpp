// Another program on the same display, for the clipboard tests: `read` prints the clipboard's
// text (or "<none>") and exits; `write TEXT` takes the clipboard with TEXT, prints "ready" and
// keeps answering other programs' requests until its standard input closes. `read-primary` and
// `write-primary TEXT` do the same with the primary selection.
#include <SDL.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2 || SDL_Init(SDL_INIT_VIDEO) != 0)
        return 2;
    SDL_Window* window = SDL_CreateWindow("peer", 0, 0, 10, 10, SDL_WINDOW_HIDDEN);
    if (!window)
        return 2;
    int status = 0;
    const bool primary = std::strstr(argv[1], "-primary") != nullptr;
    if (std::strcmp(argv[1], "read") == 0 || std::strcmp(argv[1], "read-primary") == 0) {
        char* text = primary
            ? (SDL_HasPrimarySelectionText() ? SDL_GetPrimarySelectionText() : nullptr)
            : (SDL_HasClipboardText() ? SDL_GetClipboardText() : nullptr);
        std::printf("%s\n", text && *text ? text : "<none>");
        SDL_free(text);
    } else if ((std::strcmp(argv[1], "write") == 0 || std::strcmp(argv[1], "write-primary") == 0)
        && argc == 3) {
        if (primary)
            SDL_SetPrimarySelectionText(argv[2]);
        else
            SDL_SetClipboardText(argv[2]);
        std::printf("ready\n");
        std::fflush(stdout);
        pollfd in { STDIN_FILENO, POLLIN, 0 };
        for (int i = 0; i < 2000; ++i) {  // at most 20 s
            SDL_PumpEvents();
            if (poll(&in, 1, 10) > 0)
                break;
        }
    } else {
        status = 2;
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}
