// Start-up probe: starts a program, watches the X screen for its window and
// for the first frame of web content in it, then, once the program has idled,
// sums the memory of its whole process tree (the UI process and the web
// engine's helper processes).
//
//   startup_probe <window title> <r,g,b of the page background> <idle seconds>
//                 [<CPU from seconds> <CPU for seconds>] -- <program> [args...]
//
// Prints one JSON line: {"window_ms", "paint_ms", "rss_kb", "pss_kb",
// "rss_kb_by_process" and "pss_kb_by_process": {"ui", "WebKitWebProces", "WebKitNetworkPr"}},
// and, when asked, "cpu_percent" and "cpu_percent_by_process": the CPU time
// the tree used from <CPU from> seconds after the first paint for <CPU for>
// seconds, in percent of one core.
// "Painted" means the sampled pixel shows the page background: the colour is
// chosen so neither the X server's blank window nor the toolkit's default
// background can match it.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::optional<Window> find_window(Display* display, Window parent, std::string const& title)
{
    Window root_return, parent_return;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count))
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (title == name) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                    found = children[i];
            }
            XFree(name);
        }
        if (!found)
            found = find_window(display, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

bool pixel_matches(Display* display, Window window, int x, int y, int const rgb[3])
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    unsigned long const pixel = XGetPixel(image, 0, 0);
    int const channel[3] = { static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
        static_cast<int>(pixel & 0xff) };
    XDestroyImage(image);
    for (int i = 0; i < 3; ++i) {
        if (std::abs(channel[i] - rgb[i]) > 3)
            return false;
    }
    return true;
}

std::set<pid_t> process_tree(pid_t root)
{
    std::vector<std::pair<pid_t, pid_t>> parents;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            pid_t const pid = std::atoi(entry->d_name);
            if (pid <= 0)
                continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            auto const close = line.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(line.substr(close + 2));
            char state;
            pid_t parent;
            rest >> state >> parent;
            parents.emplace_back(pid, parent);
        }
        closedir(proc);
    }
    std::set<pid_t> tree { root };
    for (bool grew = true; grew;) {
        grew = false;
        for (auto [pid, parent] : parents) {
            if (tree.contains(parent) && tree.insert(pid).second)
                grew = true;
        }
    }
    return tree;
}

long rollup_kb(pid_t pid, std::string const& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + field.size());
    }
    return 0;
}

// User and system CPU time of one process so far, in clock ticks.
long cpu_ticks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    auto const close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string skipped;
    // state, ppid, pgrp, session, tty_nr, tpgid, flags, minflt, cminflt, majflt, cmajflt
    for (int field = 0; field < 11; ++field)
        rest >> skipped;
    long user = 0, system = 0;
    rest >> user >> system;
    return user + system;
}

std::string process_name(pid_t pid, pid_t program)
{
    // The program itself is "ui", whatever its name, so runs compare.
    if (pid == program)
        return "ui";
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Windows come and go while the tree is walked; a vanished one is not an error.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

}

int main(int argc, char** argv)
{
    bool const cpu_asked = argc >= 8 && std::strcmp(argv[6], "--") == 0;
    int const program_at = cpu_asked ? 7 : 5;
    if (argc <= program_at || std::strcmp(argv[program_at - 1], "--") != 0) {
        std::fprintf(stderr,
            "usage: %s <title> <r,g,b> <idle seconds> [<CPU from seconds> <CPU for seconds>] -- <program> [args...]\n",
            argv[0]);
        return 2;
    }
    double const cpu_from_seconds = cpu_asked ? std::atof(argv[4]) : 0;
    double const cpu_for_seconds = cpu_asked ? std::atof(argv[5]) : 0;
    std::string const title = argv[1];
    int rgb[3];
    if (std::sscanf(argv[2], "%d,%d,%d", &rgb[0], &rgb[1], &rgb[2]) != 3)
        return 2;
    double const idle_seconds = std::atof(argv[3]);
    XSetErrorHandler(ignore_x_errors);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "startup_probe: cannot open the display\n");
        return 1;
    }

    auto const start = Clock::now();
    pid_t const child = fork();
    if (child == 0) {
        execvp(argv[program_at], argv + program_at);
        _exit(127);
    }
    auto since_start = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };

    std::optional<Window> window;
    double window_ms = -1, paint_ms = -1;
    while (since_start() < 60000) {
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "startup_probe: %s exited before painting\n", argv[program_at]);
            return 1;
        }
        if (!window) {
            window = find_window(display, DefaultRootWindow(display), title);
            if (window)
                window_ms = since_start();
        }
        if (window) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, *window, &attributes)
                && pixel_matches(display, *window, attributes.width - 8, attributes.height - 8, rgb)) {
                paint_ms = since_start();
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (paint_ms < 0) {
        kill(child, SIGTERM);
        std::fprintf(stderr, "startup_probe: no paint within 60 s\n");
        return 1;
    }

    auto const painted = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(idle_seconds));
    long rss = 0, pss = 0;
    std::string rss_by_process, pss_by_process;
    auto const tree = process_tree(child);
    for (pid_t pid : tree) {
        long const process_rss = rollup_kb(pid, "Rss:");
        long const process_pss = rollup_kb(pid, "Pss:");
        rss += process_rss;
        pss += process_pss;
        auto const name = process_name(pid, child);
        auto const separator = rss_by_process.empty() ? "" : ", ";
        rss_by_process += separator + ("\"" + name + "\": " + std::to_string(process_rss));
        pss_by_process += separator + ("\"" + name + "\": " + std::to_string(process_pss));
    }
    std::string cpu;
    if (cpu_asked) {
        std::this_thread::sleep_until(painted + std::chrono::duration<double>(cpu_from_seconds));
        auto const cpu_tree = process_tree(child);
        std::vector<std::pair<pid_t, long>> before;
        for (pid_t pid : cpu_tree)
            before.emplace_back(pid, cpu_ticks(pid));
        auto const measured_from = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(cpu_for_seconds));
        double const seconds = std::chrono::duration<double>(Clock::now() - measured_from).count();
        double const ticks_per_second = static_cast<double>(sysconf(_SC_CLK_TCK));
        double total = 0;
        std::string by_process;
        for (auto const& [pid, ticks] : before) {
            double const percent = static_cast<double>(cpu_ticks(pid) - ticks) / ticks_per_second / seconds * 100.0;
            total += percent;
            by_process
                += (by_process.empty() ? "\"" : ", \"") + process_name(pid, child) + "\": " + std::to_string(percent);
        }
        cpu = ", \"cpu_percent\": " + std::to_string(total) + ", \"cpu_percent_by_process\": {" + by_process + "}";
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    std::printf("{\"window_ms\": %.1f, \"paint_ms\": %.1f, \"rss_kb\": %ld, \"pss_kb\": %ld, \"rss_kb_by_process\": "
                "{%s}, \"pss_kb_by_process\": {%s}%s}\n",
        window_ms, paint_ms, rss, pss, rss_by_process.c_str(), pss_by_process.c_str(), cpu.c_str());
    XCloseDisplay(display);
    return 0;
}
