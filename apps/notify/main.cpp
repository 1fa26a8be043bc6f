// velmora-notify: shows one notification through the desktop's notification service (libnotify).
// The game's scheduled notifications run it from a per-user timer at their fire time
// (platform/desktop_notifications.h), when the game itself may long have ended.
#include <cstdio>
#include <cstring>
#include <string>

#include <libnotify/notify.h>

namespace {
// Returns the exit status for a bad command line, so that callers can print the reason and return
// in one statement. The --help branch ignores it and returns 0.
int usage(const char* why) {
    std::fprintf(
        stderr,
        "velmora-notify: %s\nusage: velmora-notify --title TEXT --body TEXT [--app-name NAME] [--icon "
        "FILE|NAME] [--urgency low|normal|critical] [--category NAME]\n",
        why);
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    std::string title, body, appName = "Velmora", icon, urgency = "normal", category;
    bool haveTitle = false;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        // Tested before the check for a value, because --help is the one option that takes none.
        if (opt == "--help") {
            usage("shows one desktop notification");
            return 0;
        }
        if (i + 1 >= argc) return usage(("no value after " + opt).c_str());
        // Steps over the value, so a text that itself begins with dashes is taken as the value and
        // not read as an option.
        const char* value = argv[++i];
        if (opt == "--title") {
            title = value;
            haveTitle = true;
        } else if (opt == "--body") {
            body = value;
        } else if (opt == "--app-name") {
            appName = value;
        } else if (opt == "--icon") {
            icon = value;
        } else if (opt == "--urgency") {
            urgency = value;
        } else if (opt == "--category") {
            category = value;
        } else {
            return usage(("unknown option " + opt).c_str());
        }
    }
    // An empty title is refused like a missing one; a missing body is allowed.
    if (!haveTitle || title.empty()) return usage("--title is required");
    // The urgency is settled before libnotify starts, so a wrong word ends with status 2 without
    // contacting the session bus.
    NotifyUrgency level = NOTIFY_URGENCY_NORMAL;
    if (urgency == "low")
        level = NOTIFY_URGENCY_LOW;
    else if (urgency == "critical")
        level = NOTIFY_URGENCY_CRITICAL;
    else if (urgency != "normal")
        return usage("--urgency is low, normal or critical");

    if (!notify_init(appName.c_str())) {
        std::fprintf(stderr, "velmora-notify: no notification service (session bus)\n");
        return 1;
    }
    // An empty body or icon is passed as null, which libnotify takes as not given.
    NotifyNotification* n = notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(),
                                                    icon.empty() ? nullptr : icon.c_str());
    notify_notification_set_urgency(n, level);
    if (!category.empty()) notify_notification_set_category(n, category.c_str());
    GError* error = nullptr;
    // Fills error on failure; the caller then owns it and has to free it.
    const bool shown = notify_notification_show(n, &error);
    if (!shown) {
        std::fprintf(stderr, "velmora-notify: the notification service did not take it: %s\n",
                     error ? error->message : "unknown error");
        if (error) g_error_free(error);
    }
    // The notification is released before the library is shut down, on success and failure alike.
    g_object_unref(G_OBJECT(n));
    notify_uninit();
    return shown ? 0 : 1;
}
