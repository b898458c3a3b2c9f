#pragma once
// Client of the local translation server. For now only its life cycle and the
// user's language: it is never enabled, so install only marks it installed
// and no server is started or connected.
class LanguageTranslationServer {
public:
    // The configuration asks for the server; this build has none to start,
    // so the request is logged and the client stays disabled.
    static void enable();
    static void install();
    static void uninstall();
    static bool isInstalled();
    static bool isEnabled();

    // Copies the first three letters of the code; null changes nothing.
    static void setUserLanguageCode(const char* code);
    static const char* getUserLanguageCode();

    // The reply check the main loop makes after each message; with no
    // server connected there is never a reply to take.
    struct Packet {
        static void update();
    };
};
