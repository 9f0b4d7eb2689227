#pragma once

// A rich text made on a thread of its own while the calling thread waits for it with its event loop
// going (TGateway::WaitForWork), then handed over to the calling thread. For a text so large that
// making it on the user-interface thread would freeze the windows even in parts: the text of a
// document grows by copies of itself, and at a hundred thousand notes one such copy alone holds a
// thread for a fifth of a second.

#include <functional>
#include <memory>
#include <vector>

class TWPRichText;

// Calls `make` on a new thread with an empty rich text of that thread's own and returns the text
// once `make` has returned. `make` may read texts of the calling thread, which touches none of them
// while it waits; it must not reach the user interface or the project's tables. What it raises goes
// on to the caller.
std::unique_ptr<TWPRichText> MakeRichTextAside(const std::function<void(TWPRichText&)>& make,
                                               bool withHeaderFooter = true);

// As MakeRichTextAside, with `count` texts made at once, each on a thread of its own by a call of
// `make`; returned in the order of the threads once all are made. The calls run at the same time:
// what they share they only read. What one raises goes on to the caller, once all have ended.
std::vector<std::unique_ptr<TWPRichText>> MakeRichTextsAside(const std::function<void(TWPRichText&)>& make,
                                                             int count);

// Calls `work` with the text on a thread of its own while the calling thread, which owns the text,
// waits for it with its event loop going, and hands the text back. `work` must not reach the user
// interface or the project's tables. What it raises goes on to the caller.
void ReworkRichTextAside(TWPRichText& text, const std::function<void(TWPRichText&)>& work);

// Frees a rich text on a thread of its own while the calling thread, which owns it, waits for it
// with its event loop going: freeing a large text takes about a second at a hundred thousand
// notes. The text goes to that thread whole, with its layout and the layout's timers.
void DisposeRichTextAside(std::unique_ptr<TWPRichText> text);
