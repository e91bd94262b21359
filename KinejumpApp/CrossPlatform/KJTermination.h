#pragma once

class QCoreApplication;

// A termination request (SIGTERM, SIGINT: the session ending, `kill`) ends the event loop, and with it
// the loop of any dialog or menu that shows, so that the subsystems stop in their order as after Quit.
// While a document is read, which holds the GUI thread for as long as the file takes, the request ends
// the program at once instead: the document on disk is only read, and the staging folder it leaves is
// removed by the next start. So does a request that the GUI thread has not taken up within half a
// second, since whatever holds it may never let go; a save it cuts short leaves the old file.
class KJTermination
{
public:
    // Installs the handlers and starts the thread that watches the take-up; a request then ends `app`'s
    // event loop. False when they could not be set up.
    static bool Install(QCoreApplication& app);

    // Marks the reading of a document for as long as it lives; a request that came before ends the
    // program here, before the reading begins.
    class ReadingDocument
    {
    public:
        ReadingDocument();
        ~ReadingDocument();
        ReadingDocument(const ReadingDocument&) = delete;
        ReadingDocument& operator=(const ReadingDocument&) = delete;
    };
};
