// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Output to a console as text. The program writes UTF-8 bytes; a console
// takes them as text only through WriteConsoleW (byte writes show each
// non-ASCII byte as a replacement character on some consoles, wine's among
// them). While it runs, standard output and error that are a console go
// through a pipe to a thread that writes them to the console as UTF-16, in
// the order they were written. Redirected output is left as bytes.

class TConsoleOutput {
public:
    TConsoleOutput();
    // Writes out what is left and gives the streams back.
    ~TConsoleOutput();
    TConsoleOutput(const TConsoleOutput&) = delete;
    TConsoleOutput& operator=(const TConsoleOutput&) = delete;

    // Standard output is a console written through this.
    bool StdoutIsConsole() const { return Active && OutIsConsole; }

private:
    bool Active = false;
    bool OutIsConsole = false;
    void* Thread = nullptr;
};

// Standard output is the console, written through a TConsoleOutput.
bool StdoutThroughConsoleWriter();
