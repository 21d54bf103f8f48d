// The desktop shell on GTK 3 and WebKitGTK 4.1.
//
// Every GTK and WebKit call happens on the GTK thread. Replies and events produced on other
// threads are handed over with g_main_context_invoke_full.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>

#include "core/app/app_info.h"
#include "core/base/json_text.h"
#include "core/bridge/redaction.h"
#include "core/log/log_facility.h"
#include "host/navigation_policy.h"
#include "host/platform/shell.h"

namespace orlavin::host {

namespace {

// Runs `fn` on the GTK thread (the default main context), from any thread.
void onGtkThread(std::function<void()> fn) {
  // The function is boxed on the heap because GLib passes only a pointer; the destroy notify given
  // last frees it once the callback has run, or when the source is dropped unrun.
  auto* boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removing the source makes the call one-shot; continuing would run it again on every
        // main-loop iteration.
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Implements Shell with at most one GtkApplication, one window and one web view. The order is
// init, then claim; a primary instance goes on to open and run, while a remote one only calls
// forward. window_ and view_ are set by open and cleared by onDestroy, so methods that may run
// later check them before touching GTK.
class GtkShell final : public Shell {
 public:
  // Only objects still held are released; onDestroy has already nulled window_ when the window was
  // closed.
  ~GtkShell() override {
    if (window_) gtk_widget_destroy(window_);
    if (app_) g_object_unref(app_);
  }

  Result<void> init(int& argc, char**& argv) override {
    // GTK may remove its own options from the arguments, which is why argc and argv are passed by
    // reference.
    if (!gtk_init_check(&argc, &argv)) return Error::of("cannot open display");
    // Kept so run can give GApplication the program name alone.
    argv0_ = argc > 0 ? argv[0] : nullptr;
    return success();
  }

  Result<Instance> claim(const std::string& applicationId, Claim options) override {
    // Checked first, since the hashed profile names must also pass GIO's id rules before
    // gtk_application_new is given them.
    if (!g_application_id_is_valid(applicationId.c_str())) return Error::of("invalid application id " + applicationId);
    // HANDLES_OPEN lets a second process send links through the open signal; ALLOW_REPLACEMENT
    // lets a later instance that asks to replace take the bus name over.
    auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_ALLOW_REPLACEMENT);
    if (options.service) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_IS_SERVICE);
    if (options.replace) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_REPLACE);
    app_ = gtk_application_new(applicationId.c_str(), flags);
    g_signal_connect(app_, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                       auto* shell = static_cast<GtkShell*>(self);
                       if (shell->window_) gtk_window_present(GTK_WINDOW(shell->window_));
                     }),
                     this);
    g_signal_connect(app_, "open", G_CALLBACK(&GtkShell::onOpen), this);
    GError* error = nullptr;
    // Registration decides the role: when another process already owns the name on the session
    // bus, this one becomes a remote proxy for it.
    if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
      std::string reason = error ? error->message : "unknown";
      if (error) g_error_free(error);
      return Error::of("cannot register the application: " + reason);
    }
    return g_application_get_is_remote(G_APPLICATION(app_)) ? Instance::Remote : Instance::Primary;
  }

  // Meant for a remote instance: the call goes over D-Bus to the primary, which receives it as
  // open (a link) or activate (just come forward).
  void forward(const std::optional<std::string>& link) override {
    if (!app_) return;
    if (link) {
      // GIO keeps an address of a scheme it does not know exactly as given.
      GFile* file = g_file_new_for_uri(link->c_str());
      GFile* files[] = {file};
      // Arrives as onOpen in the primary instance; the empty string is the open signal's hint.
      g_application_open(G_APPLICATION(app_), files, 1, "");
      g_object_unref(file);
    } else {
      g_application_activate(G_APPLICATION(app_));
    }
    // The caller returns right after this, so the bus is flushed to send the message before the
    // process ends; with no connection there is nothing to flush.
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_)))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }

  Result<void> open(const WindowConfig& window, const WebViewConfig& web, const ResourceTable& resources,
                    BridgeHandler bridge) override {
    // Only a pointer is kept: the table must outlive the shell, since every scheme request reads
    // from it.
    resources_ = &resources;
    bridge_ = std::move(bridge);
    label_ = window.label;
    minWidth_ = window.minWidth;
    minHeight_ = window.minHeight;
    // The web view needs the context (scheme handler, data directories) and is placed into the
    // window, so the context and the window are created first.
    createWebContext(web);
    createWindow(window);
    createWebView(web);
    gtk_widget_show_all(window_);
    if (window.saved && window.saved->fullscreen) gtk_window_fullscreen(GTK_WINDOW(window_));
    // A link that reached onOpen before the view existed replaces the start page, and it is used
    // only once.
    webkit_web_view_load_uri(view_, pendingLink_.empty() ? web.startUrl.c_str() : pendingLink_.c_str());
    pendingLink_.clear();
    return success();
  }

  void run() override {
    // Without claim there is no GtkApplication, so the plain GTK loop runs and onDestroy ends it
    // with gtk_main_quit.
    if (!app_) {
      gtk_main();
      return;
    }
    // The window is already the application's: the run ends when it closes. Only the program
    // name is passed on, the command line having been read by the host.
    char* args[] = {argv0_, nullptr};
    // When the program name is unknown, GApplication gets argc 0 and a null argv.
    g_application_run(G_APPLICATION(app_), argv0_ ? 1 : 0, argv0_ ? args : nullptr);
  }

  void quit() override {
    // Closing goes through delete-event, so a stop from a signal saves the window state exactly as
    // a user's close does.
    onGtkThread([this] {
      if (window_) gtk_window_close(GTK_WINDOW(window_));
    });
  }

  WindowState windowState() const override { return state_; }

  void chooseFile(const std::string& title, const std::vector<std::string>& extensions,
                  std::function<void(std::optional<std::filesystem::path>)> done) override {
    onGtkThread([this, title, extensions, done = std::move(done)]() mutable {
      // The window may have been destroyed before this runs; done is still called, with no path.
      if (!window_) return done(std::nullopt);
      showChooser(title, extensions, std::move(done));
    });
  }

  void chooseSaveFile(const std::string& title, const std::string& proposedName,
                      std::function<void(std::optional<std::filesystem::path>)> done) override {
    onGtkThread([this, title, proposedName, done = std::move(done)]() mutable {
      if (!window_) return done(std::nullopt);
      showSaveDialog(title, proposedName, std::move(done));
    });
  }

  void emitEvent(const nlohmann::json& message) override {
    // The message is serialised on the caller's thread, so only a string crosses to the GTK
    // thread; the script does nothing while the page has not defined its event handler.
    std::string script = "window.__orlavinEvent && window.__orlavinEvent(" + dumpJson(message) + ");";
    onGtkThread([this, script = std::move(script)] {
      // Events carry the user's data: they go only to our own page, checked when they are run.
      if (view_ && showsOwnPage())
        webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
  }

 private:
  void showChooser(const std::string& title, const std::vector<std::string>& extensions,
                   std::function<void(std::optional<std::filesystem::path>)> done) {
    // The window is passed as parent so the dialog stays over it; null button labels take GTK's
    // defaults.
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_OPEN,
                                                                nullptr, nullptr);
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string label;
    for (const auto& ext : extensions) {
      // Patterns compare case by case: "*.[eE][pP][uU][bB]" takes "BOOK.EPUB" as well.
      std::string pattern = "*";
      for (char c : ext) {
        const char lower = static_cast<char>(g_ascii_tolower(c));
        const char upper = static_cast<char>(g_ascii_toupper(c));
        // Characters with no case are copied as they are: for example ".fb2" becomes
        // "*.[fF][bB]2".
        pattern += lower == upper ? std::string(1, c) : std::string("[") + lower + upper + "]";
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
      // The filter's name lists the extensions joined with commas, such as ".epub, .txt".
      label += (label.empty() ? "" : ", ") + ext;
    }
    gtk_file_filter_set_name(filter, label.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);  // takes the filter
    showModal(chooser, std::move(done));
  }

  // Shows a native file dialog over the window; `done` gets the chosen file, or nothing when
  // it was cancelled. The dialog frees itself.
  static void showModal(GtkFileChooserNative* chooser, std::function<void(std::optional<std::filesystem::path>)> done) {
    using Done = std::function<void(std::optional<std::filesystem::path>)>;
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                       // The unique_ptr owns the heap copy of done, so it is freed after the call
                       // whatever the response was.
                       std::unique_ptr<Done> done(static_cast<Done*>(data));
                       std::optional<std::filesystem::path> chosen;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         // Cancelling, closing, or accepting without a local filename all leave
                         // chosen empty.
                         if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                           chosen = std::filesystem::path(file);
                           g_free(file);
                         }
                       }
                       // Releases the reference from gtk_file_chooser_native_new, which kept the
                       // dialog alive while it was shown; done runs only after the dialog is no
                       // longer used.
                       g_object_unref(dialog);
                       (*done)(std::move(chosen));
                     }),
                     new Done(std::move(done)));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  }

  void showSaveDialog(const std::string& title, const std::string& proposedName,
                      std::function<void(std::optional<std::filesystem::path>)> done) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                                nullptr, nullptr);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), proposedName.c_str());
    // GTK asks before replacing an existing file, so done only gets a path the user agreed to
    // overwrite.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    showModal(chooser, std::move(done));
  }

  bool showsOwnPage() const {
    // No view, or a view with no URI yet, counts as not showing our own page.
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri && isOwnPage(uri);
  }

  void createWebContext(const WebViewConfig& web) {
    // Separate base directories keep the web view's storage and cache in the folders the host
    // chose for them.
    auto* manager = webkit_website_data_manager_new("base-data-directory", web.dataDir.c_str(), "base-cache-directory",
                                                    web.cacheDir.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // Every request for the scheme goes to onSchemeRequest, with this shell as its user data.
    webkit_web_context_register_uri_scheme(context_, web.scheme.c_str(), &GtkShell::onSchemeRequest, this, nullptr);
    auto* security = webkit_web_context_get_security_manager(context_);
    // Registered as secure and CORS-enabled, so pages on the scheme count as a secure origin and
    // may fetch from it.
    webkit_security_manager_register_uri_scheme_as_secure(security, web.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, web.scheme.c_str());
    if (web.automation) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkShell::onAutomationStarted), this);
    }
  }

  void createWindow(const WindowConfig& config) {
    // A window made from the GtkApplication keeps the application alive while it is open; without
    // claim a plain toplevel is made instead.
    window_ = app_ ? gtk_application_window_new(app_) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* win = GTK_WINDOW(window_);
    gtk_window_set_title(win, config.title.c_str());
    gtk_window_set_resizable(win, TRUE);
    GdkGeometry geometry{};
    geometry.min_width = config.minWidth;
    geometry.min_height = config.minHeight;
    // Only a minimum size is hinted; there is no maximum.
    gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    setIcon(config.iconPng);

    if (config.saved) {
      bool keepPosition = true;
      std::optional<ScreenArea> screen;
      // The work area of the primary monitor, or of monitor 0 when there is none, is what
      // fitToScreen checks against; with no display, screen stays empty.
      if (auto* display = gdk_display_get_default()) {
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        if (!monitor) monitor = gdk_display_get_monitor(display, 0);
        if (monitor) {
          GdkRectangle area;
          gdk_monitor_get_workarea(monitor, &area);
          screen = ScreenArea{area.width, area.height};
        }
      }
      // fitToScreen may shrink the size, and it clears keepPosition when the saved position is not
      // reused; in that case the window is centred instead.
      WindowState s = fitToScreen(*config.saved, config.minWidth, config.minHeight, screen, &keepPosition);
      gtk_window_set_default_size(win, s.width, s.height);
      gtk_window_set_decorated(win, s.decorated);
      if (keepPosition) gtk_window_move(win, s.x, s.y);
      else gtk_window_set_position(win, GTK_WIN_POS_CENTER);
      if (s.maximized) gtk_window_maximize(win);
      // state_ starts from the fitted values, so a close before any configure event still saves
      // them.
      state_ = s;
    } else {
      // Without a saved state, the configured default size is used and the window is centred.
      gtk_window_set_default_size(win, config.width, config.height);
      gtk_window_set_position(win, GTK_WIN_POS_CENTER);
      state_ = WindowState{config.width, config.height, 0, 0, false, true, true, false};
    }
    // configure-event and window-state-event keep state_ current, delete-event hands it to
    // onWindowClosing, and destroy ends the main loop.
    g_signal_connect(window_, "configure-event", G_CALLBACK(&GtkShell::onConfigure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(&GtkShell::onWindowState), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkShell::onDelete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkShell::onDestroy), this);
  }

  void setIcon(const std::string& png) {
    // Empty bytes leave the window with the default icon.
    if (png.empty()) return;
    auto* loader = gdk_pixbuf_loader_new();
    // The loader is closed on both paths; on success the image is scaled to 32×32 whatever its
    // size.
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (auto* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
        auto* icon = gdk_pixbuf_scale_simple(pixbuf, 32, 32, GDK_INTERP_BILINEAR);
        gtk_window_set_icon(GTK_WINDOW(window_), icon);
        g_object_unref(icon);
      }
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }

  void createWebView(const WebViewConfig& web) {
    content_ = webkit_user_content_manager_new();
    // The "::orlavin" detail matches the handler name registered on the next line, the name the
    // page posts its messages to.
    g_signal_connect(content_, "script-message-with-reply-received::orlavin", G_CALLBACK(&GtkShell::onScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, "orlavin", nullptr);
    // Built with g_object_new so the context, the content manager and the automation flag are all
    // given when the view is constructed.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content_,
                                         "is-controlled-by-automation", web.automation ? TRUE : FALSE, nullptr));
    auto* settings = webkit_web_view_get_settings(view_);
    // Console output and developer tools are both tied to the console option.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, web.consoleToStdout ? TRUE : FALSE);
    webkit_settings_set_enable_developer_extras(settings, web.consoleToStdout ? TRUE : FALSE);
    // The page asks to close (automation ends the session this way): close the window.
    g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                       auto* shell = static_cast<GtkShell*>(self);
                       if (shell->window_) gtk_window_close(GTK_WINDOW(shell->window_));
                     }),
                     this);
    // Under automation no modal print dialog may wait for a click nobody makes: a request that
    // reaches the view is logged and taken as handled. (WebKit 2.50 already drops window.print()
    // in a view controlled by automation before it gets here; this keeps the rule if it stops.)
    // Otherwise WebKit shows the desktop's print dialog.
    if (web.automation) {
      // Returning TRUE marks the print request as handled, so no dialog is shown.
      g_signal_connect(view_, "print", G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer) -> gboolean {
                         log::info("[print] requested");
                         return TRUE;
                       }),
                       nullptr);
    }
    // Handlers connected here run before the widget's own handler for this signal, so
    // onDragDataReceived can stop the emission and keep the drop away from the page.
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(&GtkShell::onDragDataReceived), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkShell::onDecidePolicy), this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  }

  // ---- what the window may show -----------------------------------------------------------

  // Every navigation of the page or of a frame in it, every new-window request and every
  // response passes here (host/navigation_policy.h has the rules). A web or mail link opens in
  // the desktop's browser or mail client only when the user followed it (a click, or a script
  // acting on a click); a dropped link, a redirect or a script on its own changes nothing.
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    // Responses are checked apart from navigations: they carry the final address after redirects,
    // and the content type.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      // A main-frame document that is not ours (after a redirect, say) or anything WebKit would
      // download instead of show is refused.
      if ((webkit_response_policy_decision_is_main_frame_main_resource(response) && !(uri && isOwnPage(uri))) ||
          !webkit_response_policy_decision_is_mime_type_supported(response)) {
        log::warn("[host] refused a response for " + addressForLog(uri ? uri : ""));
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string address = uri ? uri : "";
    const NavigationRequest request =
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationRequest::NewWindow : NavigationRequest::InWindow;
    switch (navigationVerdict(address, request)) {
      case NavigationVerdict::Allow:
        webkit_policy_decision_use(decision);
        return TRUE;
      case NavigationVerdict::OpenOutside:
        // Only a clicked link or a user gesture opens outside; anything else is logged and
        // ignored.
        if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
            webkit_navigation_action_is_user_gesture(action)) {
          shell->openOutside(address);
          // After opening outside, the decision is still ignored, so the window stays on its page.
          break;
        }
        log::warn("[host] refused to show " + addressForLog(address) + " (not asked for by the user)");
        break;
      case NavigationVerdict::Refuse:
        log::warn("[host] refused to show " + addressForLog(address));
        break;
    }
    // Every verdict except Allow ends here; the window itself never navigates to the address.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // The desktop's default handler of the address: the browser for http(s), the mail client
  // for mailto:.
  void openOutside(const std::string& address) {
    GError* error = nullptr;
    // With no window, the address is opened without a parent window.
    if (!gtk_show_uri_on_window(window_ ? GTK_WINDOW(window_) : nullptr, address.c_str(), GDK_CURRENT_TIME, &error)) {
      log::warn("[host] cannot open " + addressForLog(address) + " outside: " + (error ? error->message : "unknown"));
      if (error) g_error_free(error);
      return;
    }
    log::info("[host] opened " + addressForLog(address) + " outside the window");
  }

  // ---- dropped files -------------------------------------------------------------------------

  // A drop of local files is the user handing them to the application: the host takes them
  // (the page gets no drop event and never sees their paths). Other drops go on to WebKit.
  static void onDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                 guint time, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    // Without a drop handler or data, the drop goes on to WebKit untouched.
    if (!shell->onFilesDropped || !data) return;
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris) return;
    std::vector<std::filesystem::path> files;
    for (gchar** uri = uris; *uri; ++uri) {
      // URIs that are not local files give no filename and are skipped; a drop of only web links
      // leaves files empty and reaches the page as usual.
      if (gchar* file = g_filename_from_uri(*uri, nullptr, nullptr)) {
        files.emplace_back(file);
        g_free(file);
      }
    }
    g_strfreev(uris);
    if (files.empty()) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    // Tells the drag source that the drop succeeded, and that it must not delete what it sent.
    gtk_drag_finish(context, TRUE, FALSE, time);
    shell->onFilesDropped(std::move(files));
  }

  // ---- the application's own scheme ------------------------------------------------------

  static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // Tracing is on whenever the variable is set, whatever its value.
    if (std::getenv("ORLAVIN_TRACE_SCHEME")) log::info("[scheme] " + addressForLog(path ? path : "(null)"));
    constexpr std::string_view kCovers = "/covers/";
    // A path such as "/covers/abc" asks the core for book "abc", but only when a cover handler is
    // set; otherwise it is looked up among the resources like any other path.
    if (path && shell->onCoverRequest && std::string_view(path).substr(0, kCovers.size()) == kCovers) {
      serveCover(shell, request, std::string(path + kCovers.size()));
      return;
    }
    // A request with no path is served as "/".
    auto resource = shell->resources_->serve(path ? path : "/");
    if (!resource.ok()) {
      finishNotFound(request, resource.error().message.c_str());
      return;
    }
    // The bytes move into a heap string that the GBytes free function deletes, so the resource is
    // not copied.
    auto* owned = new std::string(std::move(resource->bytes));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
    // no-cache makes WebKit check again before reusing a resource.
    respond(request, bytes, resource->contentType, "no-cache", kPageContentSecurityPolicy);
  }

  static void finishNotFound(WebKitURISchemeRequest* request, const char* message) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }

  // Answers with `bytes` (taken) under the content security policy `policy`. The content type
  // is final: the page may not guess another one.
  static void respond(WebKitURISchemeRequest* request, GBytes* bytes, const std::string& contentType,
                      const char* cacheControl, const char* policy) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
    // Without the header the page's Response.headers has no content type.
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", contentType.c_str());
    soup_message_headers_append(headers, "Cache-Control", cacheControl);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Content-Security-Policy", policy);
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    // respond takes ownership of bytes; the stream holds its own reference, so this drops only the
    // caller's one.
    g_bytes_unref(bytes);
  }

  // The core fetches the cover with the session; the request stays open until it answers. A
  // cover is served only as the raster image its bytes are, sandboxed: an SVG or HTML file
  // stored as a cover never runs as a document of our origin.
  static void serveCover(GtkShell* shell, WebKitURISchemeRequest* request, std::string bookId) {
    // The request is referenced so it survives until the asynchronous answer; the reference is
    // dropped on the GTK thread once the request has been finished.
    g_object_ref(request);
    shell->onCoverRequest(std::move(bookId), [request](std::optional<CoverImage> image) {
      // The core may answer on any thread, but the scheme request is finished on the GTK thread.
      onGtkThread([request, image = std::move(image)]() mutable {
        // Bytes that rasterImageType does not recognise, as well as a missing cover, are answered
        // as not found.
        const std::string type = image ? rasterImageType(image->bytes) : std::string();
        if (type.empty()) {
          finishNotFound(request, "No cover");
        } else {
          auto* owned = new std::string(std::move(image->bytes));
          GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                     [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
          // Covers may be cached privately for an hour, unlike the page's resources, which use
          // no-cache.
          respond(request, bytes, type, "private, max-age=3600", kCoverContentSecurityPolicy);
        }
        g_object_unref(request);
      });
    });
  }

  // ---- the bridge -------------------------------------------------------------------------

  static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    JSCContext* context = jsc_value_get_context(value);
    // Text that does not parse gives a discarded value, which then fails the object check below.
    char* text = jsc_value_to_json(value, 0);
    nlohmann::json message = text ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
    g_free(text);

    // The reply and the JS context are referenced so the answer can come later from another
    // thread; the answer lambda releases both, so each path calls it exactly once.
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    auto answer = [reply, context](nlohmann::json result) {
      onGtkThread([reply, context, result = std::move(result)] {
        if (std::getenv("ORLAVIN_TRACE_SCHEME")) log::info("[bridge] reply " + dumpJson(bridge::redactReply(result)));
        // The result is serialised and parsed again inside the page's JS context.
        JSCValue* value = jsc_value_new_from_json(context, dumpJson(result).c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
      });
    };

    // The bridge answers only our own page. WebKit does not say which frame a message came
    // from; the page's policy allows no frames, so the page shown is the sender.
    if (!shell->showsOwnPage()) {
      const char* uri = shell->view_ ? webkit_web_view_get_uri(shell->view_) : nullptr;
      log::warn("[bridge] refused a message from " + addressForLog(uri ? uri : "(no page)"));
      answer({{"ok", false},
              {"error", {{"message", "The bridge answers only the application's own pages"}, {"code", "unauthenticated"}}}});
      return TRUE;
    }
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
      answer({{"ok", false}, {"error", {{"message", "A bridge message needs a command name"}, {"code", "invalid-argument"}}}});
      return TRUE;
    }
    // An absent args becomes an empty object; a present one is passed on as it is.
    nlohmann::json args = message.value("args", nlohmann::json::object());
    if (std::getenv("ORLAVIN_TRACE_SCHEME")) log::info("[bridge] " + dumpJson(bridge::redactMessage(message)));
    // answer moves to the bridge; from here the core decides when, and on which thread, to reply.
    shell->bridge_(message["cmd"].get<std::string>(), std::move(args), std::move(answer));
    return TRUE;
  }

  // ---- automation -------------------------------------------------------------------------

  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    // Tells the WebDriver session which application it drives, with the version taken from the
    // build's version parts.
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, kAppName.data());
    webkit_application_info_set_version(info, kAppVersionParts.major, kAppVersionParts.minor, kAppVersionParts.micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShell::onAutomationCreateWebView), self);
  }

  // There is one window: the session drives it.
  static WebKitWebView* onAutomationCreateWebView(WebKitAutomationSession*, gpointer self) {
    // Each request for a new view gets the single existing view, so the session never opens a
    // second window.
    return static_cast<GtkShell*>(self)->view_;
  }

  // ---- window state -----------------------------------------------------------------------

  static gboolean onConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    // While the window is maximised or fullscreen, size and position are not recorded, so the
    // saved state keeps the last normal geometry to restore to.
    if (!shell->state_.maximized && !shell->state_.fullscreen) {
      gtk_window_get_size(GTK_WINDOW(widget), &shell->state_.width, &shell->state_.height);
      gtk_window_get_position(GTK_WINDOW(widget), &shell->state_.x, &shell->state_.y);
    }
    // Returning FALSE lets the window's default handling go on.
    return FALSE;
  }

  static gboolean onWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    // Only a change into the iconified state counts, since both masks must contain the flag;
    // restoring from iconified does not call onWindowHidden.
    const bool minimised = (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0 &&
                           (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (minimised && shell->onWindowHidden) shell->onWindowHidden();
    shell->state_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    shell->state_.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    shell->state_.visible = gtk_widget_get_visible(widget);
    return FALSE;
  }

  static gboolean onDelete(GtkWidget* widget, GdkEvent*, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    // Decoration is read at close time; visible is stored as true because the window is still open
    // when closing begins.
    shell->state_.decorated = gtk_window_get_decorated(GTK_WINDOW(widget));
    shell->state_.visible = true;
    if (shell->onWindowClosing) shell->onWindowClosing(shell->state_);
    return FALSE;  // go on closing
  }

  static void onDestroy(GtkWidget*, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    // Cleared so later calls such as quit, emitEvent or the chooser requests find the window gone
    // and do nothing.
    shell->window_ = nullptr;
    shell->view_ = nullptr;
    // Ending the loop makes run return.
    if (shell->app_) g_application_quit(G_APPLICATION(shell->app_));
    else gtk_main_quit();
  }

  // Links handed over by a second process or by the desktop over D-Bus
  // (org.freedesktop.Application.Open): our own pages open in the window, which comes forward.
  static void onOpen(GApplication*, GFile** files, gint count, const gchar*, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    for (gint i = 0; i < count; ++i) {
      gchar* uri = g_file_get_uri(files[i]);
      const std::string link = uri ? uri : "";
      g_free(uri);
      // Addresses that are not our own pages are skipped one at a time; the others load in order,
      // so with several links the last one stays shown, and it is also the only one kept as
      // pendingLink_.
      if (!isOwnPage(link)) {
        log::warn("[host] refused to open " + addressForLog(link));
        continue;
      }
      log::info("[host] opening " + addressForLog(link));
      if (shell->view_) webkit_web_view_load_uri(shell->view_, link.c_str());
      else shell->pendingLink_ = link;
    }
    if (shell->window_) gtk_window_present(GTK_WINDOW(shell->window_));
  }

  GtkApplication* app_ = nullptr;
  char* argv0_ = nullptr;
  std::string pendingLink_;  // a link that arrived before the web view existed
  // Not owned; it is set by open and read by every scheme request.
  const ResourceTable* resources_ = nullptr;
  // Called for each accepted bridge message; set by open.
  BridgeHandler bridge_;
  std::string label_;
  int minWidth_ = 0;
  int minHeight_ = 0;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // The geometry and flags last recorded; windowState returns them and onWindowClosing receives
  // them.
  WindowState state_;
};

}  // namespace

// The shell is returned with nothing set up yet: init must be called before claim, open or run.
std::unique_ptr<Shell> makeShell() { return std::make_unique<GtkShell>(); }

}  // namespace orlavin::host
