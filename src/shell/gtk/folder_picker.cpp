/*
 * Checks the page's arguments, shows a native file chooser and answers when the user responds.
 * open() does not wait: it hands the dialog and the reply to on_response() in a heap-allocated
 * DialogRequest, and that handler builds the answer, replies and frees both. In automation builds
 * a stored answer replaces the dialog for one call.
 */
#include "shell/gtk/folder_picker.hpp"

#include "lib/protocol/argument_decoding.hpp"

#include <memory>

namespace orvane {

namespace {

    // Kept alive only by the signal handler's data pointer until on_response() takes it over.
    // `dialog` carries the reference from gtk_file_chooser_native_new, which no parent widget
    // owns.
    struct DialogRequest {
        GtkFileChooserNative* dialog;
        bool multiple;
        ReplyFn reply;
    };

    nlohmann::json chosen(GtkFileChooser* chooser, bool multiple)
    {
        if (!multiple) {
            char* path = gtk_file_chooser_get_filename(chooser);
            // Null also results when the selection has no local path, so the page cannot tell that
            // from a cancelled dialog.
            nlohmann::json answer = path ? nlohmann::json(path) : nlohmann::json(nullptr);
            g_free(path);
            return answer;
        }
        nlohmann::json paths = nlohmann::json::array();
        GSList* files = gtk_file_chooser_get_filenames(chooser);
        for (GSList* item = files; item; item = item->next)
            paths.push_back(static_cast<char const*>(item->data));
        g_slist_free_full(files, g_free);
        return paths;
    }

    void on_response(GtkNativeDialog* dialog, gint response, gpointer data)
    {
        std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(data));
        // Stays null for every response but acceptance, so a cancelled dialog with `multiple` set
        // gives null, not an empty array.
        nlohmann::json answer = nullptr;
        if (response == GTK_RESPONSE_ACCEPT)
            answer = chosen(GTK_FILE_CHOOSER(dialog), request->multiple);
        request->reply(std::move(answer));
        g_object_unref(request->dialog);
    }

}

void FolderPicker::register_operations(BridgeDispatcher& dispatcher)
{
    dispatcher.add_operation("dialog:open", [this](nlohmann::json const& args, ReplyFn reply) { open(args, reply); });
#ifdef ORVANE_AUTOMATION
    dispatcher.add_operation("test:set_next_folder", [this](nlohmann::json const& args, ReplyFn reply) {
        auto it = args.find("path");
        if (it == args.end() || !(it->is_string() || it->is_null()))
            return reply(invalid_argument("test:set_next_folder", "path", "expected a string or null"));
        m_next_answer = *it;
        reply(nlohmann::json(nullptr));
    });
#endif
}

void FolderPicker::open(nlohmann::json const& args, ReplyFn reply)
{
    auto directory = optional_boolean_argument("dialog:open", args, "directory", false);
    if (!directory)
        return reply(directory.error());
    auto multiple = optional_boolean_argument("dialog:open", args, "multiple", false);
    if (!multiple)
        return reply(multiple.error());
#ifdef ORVANE_AUTOMATION
    // Used once, then cleared. A stored JSON null still counts as set and answers as a cancelled
    // dialog would. The argument checks above run either way.
    if (m_next_answer) {
        auto answer = std::move(*m_next_answer);
        m_next_answer.reset();
        return reply(std::move(answer));
    }
#endif

    // A title or defaultPath that is not a string is ignored, whereas an error in `directory` or
    // `multiple` has already ended the call.
    std::string title = *directory ? "Select Folder" : "Open File";
    if (auto it = args.find("title"); it != args.end() && it->is_string())
        title = it->get<std::string>();
    auto action = *directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), m_parent, action, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), *multiple);
    // Opens in the given folder, else in the home folder: the toolkit's own
    // start, the "Recent" list, holds files and no place to pick a folder in.
    if (auto it = args.find("defaultPath"); it != args.end() && it->is_string()) {
        // A path that is not an existing folder, such as a file, is passed as a filename, so that
        // the chooser can open its folder and select it.
        auto const path = it->get<std::string>();
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR))
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), path.c_str());
        else
            gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), path.c_str());
    } else {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), g_get_home_dir());
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    auto* request = new DialogRequest { dialog, *multiple, std::move(reply) };
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), request);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}
