// Offline render: runs a WAV file through the pitch engine with the user-facing settings given as
// options. A measuring tool for listening tests and for plotting the engine's per-hop outputs.
#include "RenderOptions.h"
#include "Renderer.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
    {
        std::cout << renderUsage();
        return 0;
    }

    RenderOptions options;
    std::string error;
    if (! parseRenderOptions(args, options, error))
    {
        std::cerr << "pexa_render: " << error << "\n" << renderUsage();
        return 2;
    }

    const RenderResult result = renderFile(options);
    if (! result.ok)
    {
        std::cerr << "pexa_render: " << result.message << "\n";
        return 1;
    }
    std::cout << result.message << "\n";
    return 0;
}
