#pragma once
// The application templates the build writes into the program's Applications folder, each a
// project made through the model (see ApplicationWriter.h).

class TApplicationWriter;

// Corporate\Support Tickets.QPK: the default application of single-project mode.
void BuildSupportTickets(TApplicationWriter& writer);
// Custom\Plain Notebook.QPK: a notebook of one view, for the template chooser's Custom page.
void BuildPlainNotebook(TApplicationWriter& writer);
