// Saves a picture of the demo's window at each depth the server offers:
//   take_screenshots OUTPUT_DIR [IMAGE.bmp]
// The image defaults to the sample magic_pink.bmp beside the demo.
#include "demo_on_screen.h"
#include "depths.h"
#include "png_writer.h"

#include <X11/keysym.h>

#include <filesystem>
#include <iostream>

namespace {

// The window starts black; once drawn, two captures in a row agree.
bool settled(DemoOnScreen &shown, Capture &picture)
{
    Capture previous;
    const Rgb black{0, 0, 0};
    const std::string failure = shown.capture_until(
        [&](const Capture &c) {
            // The picture counts as settled only when it matches the previous capture and its
            // bottom-right pixel is no longer black, the colour the window starts with.
            const bool same = c.pixels == previous.pixels && c.at(c.width - 1, c.height - 1) != black;
            previous = c;
            return same;
        },
        picture);
    // capture_until reports failure as non-empty text, so empty means a settled picture was stored
    // in `picture`.
    return failure.empty();
}

// Empty text on success, else what went wrong.
std::string screenshot(int depth, const Bytes &image, const std::filesystem::path &out)
{
    DemoOptions options;
    options.image = ImageFile::of(image);
    DemoOnScreen shown(depth, options);
    std::string failure = shown.wait_for_window();
    if (!failure.empty())
        return failure;
    Capture picture;
    if (!settled(shown, picture))
        return "the picture never settled";
    // The PNG is written before Escape is sent, so it shows the running demo rather than its end.
    write_png(out.string(), picture.width, picture.height, picture.pixels);
    failure = shown.press_key(XK_Escape);
    if (!failure.empty())
        return failure;
    ExitStatus status;
    // A failure from finish() wins; the exit code is checked only once the demo has ended.
    failure = shown.finish(status);
    if (failure.empty() && !status.is_code(0))
        failure = "the demo ended with " + status.describe();
    return failure;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: take_screenshots OUTPUT_DIR [IMAGE.bmp]\n";
        return 2;
    }
    const std::filesystem::path out_dir = argv[1];
    // Without a second argument the sample magic_pink.bmp in the demo's own directory is used.
    const std::string image_path = argc == 3
        ? argv[2]
        : (std::filesystem::path(demo_path()).parent_path() / "magic_pink.bmp").string();
    try {
        const Bytes image = read_file(image_path);
        std::filesystem::create_directories(out_dir);
        int failures = 0;
        for (const DepthCase &depth : kDepths) {
            // Each depth gets its own file, e.g. depth 16 writes depth-16.png in OUTPUT_DIR.
            const auto path = out_dir / ("depth-" + std::to_string(depth.depth) + ".png");
            std::string failure;
            // An exception at one depth becomes that depth's failure text, so the other depths
            // still run.
            try {
                failure = screenshot(depth.depth, image, path);
            } catch (const std::exception &e) {
                failure = e.what();
            }
            if (failure.empty()) {
                std::cout << "saved " << path.string() << "\n";
            } else {
                std::cerr << "depth " << depth.depth << ": " << failure << "\n";
                // Depths marked may_be_missing are reported but do not make the exit status 1.
                if (!depth.may_be_missing)
                    ++failures;
            }
        }
        return failures == 0 ? 0 : 1;
    } catch (const std::exception &e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
