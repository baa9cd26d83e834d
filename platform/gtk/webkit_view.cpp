/*
 * Hosts an HTML page in a WebKitGTK view and links it to a client in both directions. The page
 * posts through IPlugSendMsg, which arrives in scriptMessage and goes on to the client as JSON,
 * while evaluateScript carries code the other way. The constructor installs the injected scripts
 * and signal handlers before any load, so they are in place for whatever loadHtml starts.
 * loadChanged then keeps the loading flags and tells the client when the page is done. Snapshots
 * finish asynchronously and share one cancellable, which the destructor triggers.
 */
#include "platform/gtk/webkit_view.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/gtk/c_boundary.h"

namespace iplug {
namespace {

// Before the document's script: the message function, and key listeners that
// post every key outside text fields (the space bar excepted) and cancel it.
constexpr char kDocumentStartScript[] = R"JS(
window.IPlugSendMsg = function (m) { window.webkit.messageHandlers.callback.postMessage(m); };
(function () {
  function textField(el) {
    if (!el) return false;
    var t = el.tagName;
    return t === 'INPUT' || t === 'TEXTAREA' || t === 'SELECT' || el.isContentEditable;
  }
  function key(e, up) {
    if (textField(document.activeElement) || e.keyCode === 32) return;
    IPlugSendMsg({ msg: 'SKPFUI', keyCode: e.keyCode, utf8: e.key, S: e.shiftKey,
                   C: e.ctrlKey, A: e.altKey, isUp: up });
    e.preventDefault();
  }
  document.addEventListener('keydown', function (e) { key(e, false); });
  document.addEventListener('keyup', function (e) { key(e, true); });
})();
)JS";

// Runs at document end, when the head has been parsed; the root element is the fallback for a
// document without one.
constexpr char kDocumentEndScript[] = R"JS(
(function () {
  var m = document.createElement('meta');
  m.name = 'viewport';
  m.content = 'width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no, shrink-to-fit=YES';
  (document.head || document.documentElement).appendChild(m);
})();
)JS";

// An important rule in a user-level sheet wins over the page's own rules, even its important ones.
constexpr char kNoScrollStyle[] = "html, body { overflow: hidden !important; }";

// Injects into the top frame only, so nested frames get neither the message function nor the key
// listeners. The null lists mean no address is excluded. The manager takes its own reference, so
// the local one is dropped here.
void addScript(WebKitUserContentManager* content, const char* source,
               WebKitUserScriptInjectionTime when) {
    WebKitUserScript* script = webkit_user_script_new(
        source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

// Carries the arguments of snapshotPng across the C callback: allocated there, freed in
// snapshotFinished.
struct SnapshotRequest {
    std::string path;
    std::function<void(bool)> done;
};

void snapshotFinished(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes ownership first, so the request is freed on every path below, the early return
    // included.
    std::unique_ptr<SnapshotRequest> request(static_cast<SnapshotRequest*>(data));
    guarded("webkit view snapshot", [&] {
        GError* error = nullptr;
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error != nullptr) {
            // Cancellation comes from the view's destructor, and then done is not called at all,
            // since its owner may be going away too. Other errors report false.
            const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            if (!cancelled) std::fprintf(stderr, "webkit view snapshot: %s\n", error->message);
            g_error_free(error);
            if (!cancelled) request->done(false);
            return;
        }
        // Written under a temporary name and then renamed, so nobody reading the target sees half
        // a PNG: for out.png the data goes to out.png.part first. If either step fails, the
        // temporary file is removed and an earlier out.png stays as it was.
        const std::string temp = request->path + ".part";
        bool ok = cairo_surface_write_to_png(surface, temp.c_str()) == CAIRO_STATUS_SUCCESS &&
                  std::rename(temp.c_str(), request->path.c_str()) == 0;
        if (!ok) std::remove(temp.c_str());
        cairo_surface_destroy(surface);
        request->done(ok);
    });
}

// The document needs no network, storage or media: the context keeps nothing on
// disk and caches as a document viewer, and unused features are off.
WebKitSettings* editorSettings() {
    // Returns a reference the caller must release.
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
    // Must stay on: the message function, the key listeners and the viewport script all depend on
    // it.
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_media(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, FALSE);
    webkit_settings_set_enable_mediasource(settings, FALSE);
    webkit_settings_set_enable_encrypted_media(settings, FALSE);
    webkit_settings_set_enable_webrtc(settings, FALSE);
    webkit_settings_set_enable_html5_local_storage(settings, FALSE);
    webkit_settings_set_enable_html5_database(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    return settings;
}

}  // namespace

WebKitView::WebKitView() {
    mContent = webkit_user_content_manager_new();
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitSettings* settings = editorSettings();
    // A new widget has a floating reference; sinking it makes it ours, so removal from a container
    // can't free the view while mView points to it. The context and content manager can be set
    // only at construction, hence g_object_new with properties.
    mView = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                           "user-content-manager", mContent,
                                                           "settings", settings, nullptr)));
    g_object_unref(settings);
    g_object_unref(context);  // the view holds it
    // The editor's background from the first frame, before the page paints.
    const GdkRGBA background = kEditorBackground;
    webkit_web_view_set_background_color(mView, &background);

    addScript(mContent, kDocumentStartScript, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
    addScript(mContent, kDocumentEndScript, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
    // Connect before registering, so no message can slip past.
    mMessageHandler = g_signal_connect(mContent, "script-message-received::callback",
                                       G_CALLBACK(scriptMessageThunk), this);
    // The name has to match the signal detail above, messageHandlers.callback in the start script
    // and the unregister call in the destructor.
    webkit_user_content_manager_register_script_message_handler(mContent, "callback");
    mLoadHandler = g_signal_connect(mView, "load-changed", G_CALLBACK(loadChangedThunk), this);
    mCancel = g_cancellable_new();
}

WebKitView::~WebKitView() {
    // Pending snapshots end as cancelled and drop their requests. Their callback doesn't touch
    // this object, so it may run after the destructor.
    g_cancellable_cancel(mCancel);
    g_object_unref(mCancel);
    // A window destroyed first has already disposed the view and its handlers.
    if (g_signal_handler_is_connected(mContent, mMessageHandler))
        g_signal_handler_disconnect(mContent, mMessageHandler);
    // Both handlers carry a raw this, so they must be gone before the widget is destroyed, which
    // could still emit signals.
    if (g_signal_handler_is_connected(mView, mLoadHandler))
        g_signal_handler_disconnect(mView, mLoadHandler);
    webkit_user_content_manager_unregister_script_message_handler(mContent, "callback");
    // Takes the view out of any window it was put into.
    gtk_widget_destroy(GTK_WIDGET(mView));
    // Destroying the widget only disposes it; this gives back the reference sunk in the
    // constructor.
    g_object_unref(mView);
    g_object_unref(mContent);
}

void WebKitView::loadHtml(std::string_view html) {
    const std::string text(html);  // WebKit wants a NUL-terminated text
    // Set here because WebKit's started event comes later through loadChanged. With the null base
    // address below, relative links in the page have nothing to resolve against.
    mLoading = true;
    webkit_web_view_load_html(mView, text.c_str(), nullptr);
}

// The length is passed explicitly, so the script needs no terminating NUL. With no callback,
// neither the result nor a script error comes back to the caller.
void WebKitView::evaluateScript(std::string_view script) {
    webkit_web_view_evaluate_javascript(mView, script.data(), gssize(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void WebKitView::enableScroll(bool enable) {
    // Clearing first keeps repeated calls from piling up sheets: two calls with false leave one.
    // It relies on the no-scroll sheet being the only one this view adds.
    webkit_user_content_manager_remove_all_style_sheets(mContent);
    if (enable) return;
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
        kNoScrollStyle, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER,
        nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(mContent, sheet);
    webkit_user_style_sheet_unref(sheet);
}

// Returns at once; the path is copied because the file is written later from the main loop. done
// must hold a callable, as it is called without a check.
void WebKitView::snapshotPng(const std::string& path, std::function<void(bool)> done) {
    auto* request = new SnapshotRequest{path, std::move(done)};
    webkit_web_view_get_snapshot(mView, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, mCancel, snapshotFinished, request);
}

// Child processes inherit the environment when they start, so call this before creating the first
// view. The final 0 keeps a value the user has already set.
void PrepareWebViewEnvironment() {
    // The editor draws in software and gains nothing from a shader cache.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
}

std::unique_ptr<WebViewBackend> CreateWebKitView(void* parent) {
    auto view = std::make_unique<WebKitView>();
    // With a null parent or one that is no container, the view is returned unplaced and not shown.
    // Any other parent must point to a live GObject, because the type check reads it.
    if (parent != nullptr && GTK_IS_CONTAINER(parent)) {
        gtk_container_add(GTK_CONTAINER(parent), view->widget());
        gtk_widget_show(view->widget());
    }
    return view;
}

void WebKitView::scriptMessageThunk(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                    gpointer self) {
    guarded("webkit view message",
            [&] { static_cast<WebKitView*>(self)->scriptMessage(result); });
}

void WebKitView::loadChangedThunk(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    guarded("webkit view load", [&] { static_cast<WebKitView*>(self)->loadChanged(event); });
}

// Turns the posted value into JSON: pressing a gives an object with keyCode 65, utf8 "a" and isUp
// false. With no client set, messages are dropped, not queued. The text is freed on return.
void WebKitView::scriptMessage(WebKitJavascriptResult* result) {
    if (mClient == nullptr) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    g_autofree char* json = jsc_value_to_json(value, 0);
    if (json == nullptr) return;  // undefined, a function, a cycle...
    mClient->onScriptMessage(json);
}

// If loadHtml is called for A and then B, A's finish is skipped while B is still loading, and the
// client hears once, for B. WebKit also sends the finished event after a failed load.
void WebKitView::loadChanged(WebKitLoadEvent event) {
    if (event == WEBKIT_LOAD_STARTED) {
        mLoading = true;
    } else if (event == WEBKIT_LOAD_FINISHED) {
        // The end of a load that a newer one replaced: the newer one still runs.
        if (webkit_web_view_is_loading(mView)) return;
        // Both flags are set before the client is told, so a loadHtml made from onPageLoaded can
        // set mLoading again without it being overwritten here.
        mLoading = false;
        mPageLoaded = true;
        if (mClient) mClient->onPageLoaded();
    }
}

}  // namespace iplug
