/*
 * Turns the command line into a ShellOptions value and holds the help text that describes it.
 * Parsing is one pass from left to right in which each argument either sets a field, consuming a
 * following value where needed, or ends the parse with a message. Nothing here touches folders,
 * opens screens or reads the environment variables the help lists; the values are only recorded.
 * The option names exist both in the parser's comparisons and in the help text, so a change to one
 * needs the same change in the other.
 */
#include "app/shell/ShellOptions.h"

#include "platform/ui/Screen.h"

// `args` must not contain the program's name, since every element is read as an option from index
// 0. An empty list succeeds and leaves the fields as ShellOptions initialises them. When an option
// is repeated, the later value overwrites the earlier one.
std::optional<ShellOptions> ShellOptions::parse(
    const std::vector<std::string>& args, std::string* error)
{
    ShellOptions o;
    // Lets each failing branch report and leave in one statement. `error` may be null, in which
    // case the message is dropped; fields set so far are lost with `o`, so a caller never sees
    // half-read options.
    auto fail = [&](std::string message) -> std::optional<ShellOptions> {
        if (error)
            *error = std::move(message);
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i], value;
        bool hasInline = false;
        // Splits only long options, and at the first '=', so `--home=/tmp/a=b` gives `--home` and
        // `/tmp/a=b`. The value is copied out before `a` is shortened, because the cut discards
        // it.
        if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            hasInline = true;
        }
        // Fetches the value for either spelling, `--home=DIR` or `--home DIR`. It captures `i` by
        // reference and must be called at most once per option, as the second form moves the loop
        // on.
        auto takeValue = [&]() -> bool {
            // An inline value never falls back to the next argument: `--home=` fails even when
            // more arguments follow.
            if (hasInline)
                return !value.empty();
            if (i + 1 >= args.size())
                return false;
            // The next argument is taken as it stands, even if it starts with dashes, and the
            // advance keeps the loop from reading it again as an option.
            value = args[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            // Parsing goes on after this, so a bad option later in the line still makes the whole
            // parse fail.
            o.help = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--home") {
            if (!takeValue())
                return fail("--home needs a folder");
            o.home = value;
        } else if (a == "--screenshot") {
            if (!takeValue())
                return fail("--screenshot needs a folder");
            o.screenshotDir = value;
        } else if (a == "--screen") {
            if (!takeValue())
                return fail("--screen needs a size such as 375x667");
            // Converted here rather than stored as text, so a malformed size is reported with the
            // other command line errors.
            auto size = ui::Screen::parseSize(value);
            if (!size)
                return fail("--screen: not a size: " + value);
            o.screen = size;
        } else if (a == "--open") {
            if (!takeValue())
                return fail("--open needs a screen name (--open list names them)");
            // The name is not checked against the registered screens; `list` too is stored like
            // any other name.
            o.open = value;
        } else if (a == "--server-set") {
            // The order matters: `value` is compared only once takeValue() has filled it. The
            // match is exact, so `Test` is refused.
            if (!takeValue() || (value != "test" && value != "production"))
                return fail("--server-set takes test or production");
            o.serverSet = value;
        } else {
            // Stray words without dashes end here too. For `--foo=bar` the message names just
            // `--foo`, because the value was already cut off.
            return fail("unknown option: " + a);
        }
    }
    return o;
}

std::string ShellOptions::usage()
{
    // A raw string, so line breaks and indentation are printed exactly as typed, and a closing
    // parenthesis directly followed by a double quote would end it early.
    return R"(usage: orbalt [options]

Options:
  --home DIR          the app's home folder (data, settings, keychain); default below
  --screen WxH        screen size in points: 375x667 (default), 414x736 or 320x568
  --open NAME         open one screen with stand-in data, in the state of its
                      pictures, instead of the app's launch, in a home of its own
                      that is removed at exit: the app's home (and --home) is
                      neither read nor written; --open list names the screens
  --headless          draw without a window: write PNG files instead
  --screenshot DIR    where --headless writes NAME-WxH.png (default: ./screenshots);
                      without --screen, one file for each of the three sizes
  --server-set SET    talk to the test or the production servers for this run
                      (default: the set last picked in the app, else production)
  -h, --help          print this text

Environment:
  ORBALT_HOME                 home folder when --home is not given; without either the
                              home is $XDG_DATA_HOME/orbalt (~/.local/share/orbalt),
                              created with mode 0700
  ORBALT_SERVER_SET           test or production, as --server-set
  ORBALT_PLATFORMTESTAPIHOST  host[:port] of the test REST server
  ORBALT_PLATFORMAPIHOST      host[:port] of the production REST server
  ORBALT_PLATFORMFILEHOST     host[:port] of the file server
  ORBALT_PLATFORMWEBHOST      host[:port] of the web pages (help, privacy)
  ORBALT_WORKCIRCLEACCOUNTHOST  host[:port] of the work-circle account server
  ORBALT_WORKCIRCLETIMEZONE   the zone the work-circle server writes its times in, as
                              Asia/Shanghai or GMT+08:00 (default: GMT+08:00); they
                              are shown in the machine's zone
  ORBALT_APPROVALHOSTS        comma-separated host[:port] list the approval app's
                              pages may be opened on with the user's token (default:
                              the web host)
  ORBALT_IM_CONFIG_URL        scheme://host[:port] of the IM configuration service
                              (plain http only on loopback)
  ORBALT_IM_CA_FILE           a PEM file of CAs the IM stream also trusts
  ORBALT_MAIL_IMAP_HOST       host:port every IMAP session connects to instead of the
                              account's server (TLS; "/starttls" appended: STARTTLS)
  ORBALT_MAIL_SMTP_HOST       host:port every SMTP session connects to, the same way
  ORBALT_MAIL_CA_FILE         a PEM file of CAs the mail sessions also trust
  ORBALT_LOG                  log level: off, error, warning, info (default), debug
                              or verbose; secrets are masked at every level
  ORBALT_PICTURES             the photo library's folder (its sub-folders are the
                              albums); default: `xdg-user-dir PICTURES`, else ~/Pictures
  ORBALT_PHOTO_ACCESS         denied: the user refuses the app the photo library
  ORBALT_CAMERA_FOLDER        a folder whose pictures the camera takes in name order;
                              unset, the machine has no camera
  ORBALT_URL_OPENER           record: links are only recorded, not opened in the
                              desktop's handler (as without a display)
  ORBALT_AUDIO_INPUT          what recordings hear: microphone (default), tone,
                              silence, or a WAV file's path
  ORBALT_MICROPHONE_PERMISSION  granted (default), denied, or ask
  ORBALT_AUDIO_OUTPUT         where played sound and video sound go: default (the
                              desktop's output) or silence
  ORBALT_FIXTURE_DOWNLOAD_URL  where --open cloud-download(ing) fetches its stand-in
                              file (default: an address nobody answers)
  DISPLAY                     the X display of the window (SDL2)
)";
}
