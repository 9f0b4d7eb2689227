/*
 * Builds the support-ticket template through TApplicationWriter. The sample customers, tickets,
 * work entries and contacts live in function-local statics, and small note functions turn each
 * into RTF through TNoteBuilder. BuildSupportTickets sets the project mappings and adds the two
 * ticket views, collecting each ticket's item by number. It then adds the Customers view, with a
 * Totals item and one item per contact, hangs references on chosen items and adds one report.
 * Formulas name cells and other items by text, so cell names, captions and NormalizedName must
 * stay in step.
 */
#include "Applications.h"

#include "ApplicationWriter.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

#include <string>
#include <vector>

// The support-ticket application: customers, their tickets and the work done on each, in three
// views. Every work entry computes its cost from its hours and rate; a ticket sums the entries of
// its branch, a customer its tickets, each ticket view its own tickets, and the Totals item of the
// Customers view the whole project. A report lists the open tickets by cost, and the Startup View
// lists them by the date they were opened.

namespace
{

constexpr const char* kOpenView = "Open Tickets";
constexpr const char* kClosedView = "Closed Tickets";
constexpr const char* kCustomersView = "Customers";

// Appended to every formula after the ";" that TNoteCell::Command separates a number format by:
// two decimals.
constexpr const char* kMoney = ";0.00";

// Hours and Rate are text, written into the HOURS and RATE cells as a person would type them.
struct TWork {
    const char* Caption;
    const char* Text;
    const char* Hours;
    const char* Rate;
};

// Each Description string becomes one paragraph of the ticket's note; each Work entry becomes an
// item below the ticket.
struct TTicket {
    const char* Number;
    const char* Title;
    const char* Status;
    const char* Priority;
    const char* Opened;
    const char* Reporter;
    std::vector<std::string> Description;
    std::vector<TWork> Work;
};

struct TCustomer {
    const char* Name;
    std::vector<TTicket> Tickets;
};

// The totals of a ticket view: every ticket of the view.
std::string ViewSummaryNote(const std::string& view)
{
    // @MYVIEW gathers the ticket cells of this note's own view. The Totals note reads VIEWHOURS
    // and VIEWCOST back by this item's normalized caption, so neither name may change alone.
    TNoteBuilder note;
    note.Heading(view)
        .Paragraph("The hours and cost of every ticket in this view. Choose Run Table Computations on the "
                   "tool bar to bring every total of the project up to date: each work entry's cost, each "
                   "ticket, each customer, each view and the Totals of the Customers view.")
        .Table(
            {{Label("Hours in this view"), Formula("VIEWHOURS", std::string("@MYVIEW.TICKETHOURS") + kMoney)},
             {Label("Cost in this view"), Formula("VIEWCOST", std::string("@MYVIEW.TICKETCOST") + kMoney)}},
            {3200, 1600});
    return note.Rtf();
}

std::string CustomerBranchNote(const std::string& customer, bool open)
{
    // One note serves both ticket views; only the paragraph depends on `open`. @TICKETHOURS and
    // @TICKETCOST gather the ticket cells of the tickets below this branch.
    TNoteBuilder note;
    note.Heading(customer)
        .Paragraph(open ? "The tickets of this customer that are still being worked on."
                        : "The tickets of this customer that are done.")
        .Table({{Label("Hours"), Formula("CUSTOMERHOURS", std::string("@TICKETHOURS") + kMoney)},
                {Label("Cost"), Formula("CUSTOMERCOST", std::string("@TICKETCOST") + kMoney)}},
               {3200, 1600});
    return note.Rtf();
}

std::string TicketNote(const TTicket& ticket)
{
    TNoteBuilder note;
    note.Heading(std::string(ticket.Number) + " " + ticket.Title);
    for (const std::string& paragraph : ticket.Description)
        note.Paragraph(paragraph);
    // The first row has one cell, so Table stretches it over both columns as a heading. STATUS and
    // PRIORITY are the names the project's drop lists use, and OPENED is the one the Startup View
    // orders by.
    note.Table({{Label(std::string("Ticket ") + ticket.Number)},
                {Label("Status"), Value("STATUS", ticket.Status)},
                {Label("Priority"), Value("PRIORITY", ticket.Priority)},
                {Label("Opened"), Value("OPENED", ticket.Opened)},
                {Label("Reported by"), Value("REPORTER", ticket.Reporter)},
                {Label("Hours"), Formula("TICKETHOURS", std::string("@HOURS") + kMoney)},
                {Label("Cost"), Formula("TICKETCOST", std::string("@COST") + kMoney)}},
               {2000, 3400});
    note.Paragraph("Status and Priority offer their values in a list: put the caret into the cell and "
                   "press Ctrl+L, or type the first letter.");
    return note.Rtf();
}

std::string WorkNote(const TWork& work)
{
    TNoteBuilder note;
    // COST multiplies the typed cells: 0.75 hours at 85.00 gives 63.75. A ticket's @HOURS and
    // @COST gather these cells from its work entries.
    note.Paragraph(work.Text).Table({{Label("Hours"), Label("Rate"), Label("Cost")},
                                     {Value("HOURS", work.Hours), Value("RATE", work.Rate),
                                      Formula("COST", std::string("HOURS*RATE") + kMoney)}},
                                    {1500, 1500, 1500});
    return note.Rtf();
}

// The customers with their tickets, as one of the ticket views holds them.
void AddTicketView(TApplicationWriter& writer, TView& view, const std::vector<TCustomer>& customers,
                   bool open, std::vector<std::pair<std::string, TSubdoc*>>& tickets)
{
    // The summary item is added as the view's first root. Its caption "<view> Summary" is what
    // TotalsNote rebuilds through NormalizedName.
    writer.AddItem(view, nullptr, view.LongId + " Summary", ViewSummaryNote(view.LongId));
    for (const TCustomer& customer : customers) {
        TSubdoc& branch =
            writer.AddItem(view, nullptr, customer.Name, CustomerBranchNote(customer.Name, open));
        for (const TTicket& ticket : customer.Tickets) {
            TSubdoc& item = writer.AddItem(view, &branch, std::string(ticket.Number) + " " + ticket.Title,
                                           TicketNote(ticket));
            // Tickets of both views go into one list by number, so BuildSupportTickets can attach
            // references to them afterwards.
            tickets.emplace_back(ticket.Number, &item);
            for (const TWork& work : ticket.Work)
                writer.AddItem(view, &item, work.Caption, WorkNote(work));
        }
    }
}

// A linear search in which the first match wins; nullptr when no ticket has that number.
TSubdoc* Ticket(const std::vector<std::pair<std::string, TSubdoc*>>& tickets, const std::string& number)
{
    for (const auto& [key, item] : tickets)
        if (key == number)
            return item;
    return nullptr;
}

const std::vector<TCustomer>& OpenTickets()
{
    // A function-local static: built on the first call and shared by every later one.
    static const std::vector<TCustomer> customers = {
        {"Acme Ltd",
         {{"1001",
           "Printer offline on the second floor",
           "Open",
           "High",
           "2024-03-04",
           "Dana Whitfield",
           {"The shared printer on the second floor shows as offline on every computer since Monday "
            "morning. Printing to the first-floor printer works.",
            "The printer's own display reads \"Ready\"; its network address may have changed after the "
            "weekend's power cut."},
           {{"2024-03-04 Remote diagnosis",
             "Checked the print queues remotely: the printer no longer answers at its old address.", "0.75",
             "85.00"},
            {"2024-03-05 On-site visit",
             "Gave the printer a fixed address again and re-added it on the eleven computers of the floor.",
             "2.00", "110.00"}}},
          {"1004",
           "VPN connection drops every hour",
           "Waiting on Customer",
           "Normal",
           "2024-03-11",
           "Dana Whitfield",
           {"Staff working from home lose the VPN connection about once an hour and must log in again."},
           {{"2024-03-11 Log review",
             "Read the firewall's logs: the sessions end when the key is renewed. Asked the customer for "
             "the firewall's maintenance login.",
             "1.50", "85.00"}}}}},
        {"Birchwood Bakery",
         {{"1002",
           "Till receipts print blank",
           "Open",
           "Urgent",
           "2024-03-06",
           "Tom Birch",
           {"The receipt printer at the front till feeds paper but prints nothing. Customers who ask for a "
            "receipt get a handwritten one."},
           {{"2024-03-06 Phone support",
             "Walked the shop through a self-test print: blank as well, so the print head has failed.",
             "0.50", "85.00"},
            {"2024-03-07 Replaced print head",
             "Fitted a new print head from stock and printed test receipts from the till.", "1.25",
             "110.00"}}}}},
        {"Cobalt Dental",
         {{"1005",
           "New workstation for reception",
           "New",
           "Normal",
           "2024-03-12",
           "Priya Raman",
           {"Reception needs a second workstation for the appointment calendar before the new dentist "
            "starts in April."},
           {{"2024-03-12 Quote and order",
             "Sent a quote for the workstation and a second screen; ordered both once it was accepted.",
             "1.00", "85.00"}}}}},
    };
    return customers;
}

const std::vector<TCustomer>& ClosedTickets()
{
    // Closed tickets use customer names that also appear in the open view, so a customer can have
    // a branch in both ticket views.
    static const std::vector<TCustomer> customers = {
        {"Acme Ltd",
         {{"0998",
           "Mailbox over quota",
           "Closed",
           "Normal",
           "2024-02-19",
           "Sam Okafor",
           {"The sales mailbox refuses new mail because it is full."},
           {{"2024-02-19 Archived old mail", "Moved the mail of the years before last into an archive.",
             "1.00", "85.00"},
            {"2024-02-20 Raised quota", "Raised the mailbox's quota and checked that mail arrives again.",
             "0.25", "85.00"}}}}},
        {"Cobalt Dental",
         {{"0996",
           "Nightly backup fails",
           "Resolved",
           "High",
           "2024-02-12",
           "Priya Raman",
           {"The nightly backup of the patient records reports a failure every morning."},
           {{"2024-02-12 Replaced backup disk",
             "The backup disk had bad sectors: replaced it and ran a full backup.", "2.50", "110.00"},
            {"2024-02-14 Restore test", "Restored last night's backup to a spare machine and compared it.",
             "1.00", "85.00"}}}}},
    };
    return customers;
}

// Text gives the paragraphs of the contact's note; Web and Email become references on the
// contact's item.
struct TContact {
    const char* Name;
    std::vector<std::string> Text;
    const char* Web;
    const char* Email;
};

const std::vector<TContact>& Contacts()
{
    static const std::vector<TContact> contacts = {
        {"Acme Ltd",
         {"Office supplies wholesaler, two floors at 14 Harbour Road. About forty computers, two printers "
          "and a firewall we look after.",
          "Service agreement: remote support at 85.00 an hour, visits at 110.00 an hour."},
         "https://acme.example/",
         "it-desk@acme.example"},
        {"Birchwood Bakery",
         {"Bakery and cafe with two tills, a kitchen computer and the shop's wireless network.",
          "Pays per ticket: remote support at 85.00 an hour, visits at 110.00 an hour."},
         "https://birchwood-bakery.example/",
         "tom@birchwood-bakery.example"},
        {"Cobalt Dental",
         {"Dental practice with three treatment rooms, a reception and a server for the patient records.",
          "Backups are checked every month under the service agreement."},
         "https://cobalt-dental.example/",
         "reception@cobalt-dental.example"},
    };
    return contacts;
}

// Upper-cases ASCII letters and turns every other character that is not a letter or digit into
// "_": "Open Tickets Summary" gives "OPEN_TICKETS_SUMMARY". Each byte beyond ASCII also becomes
// "_", so a multi-byte character yields several.
std::string NormalizedName(const std::string& caption)
{
    std::string name;
    for (char c : caption) {
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        name.push_back((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9') ? upper : '_');
    }
    return name;
}

std::string TotalsNote()
{
    // Rebuilds the summary captions AddTicketView gives, so the formulas read
    // OPEN_TICKETS_SUMMARY.VIEWHOURS and so on.
    const std::string openSummary = NormalizedName(std::string(kOpenView) + " Summary");
    const std::string closedSummary = NormalizedName(std::string(kClosedView) + " Summary");
    TNoteBuilder note;
    // The header row has three cells, so it is not merged. The last row adds the two rows above it
    // by their cell names within this same note.
    note.Heading("Totals")
        .Paragraph("The hours and cost of every ticket of the project, open and closed, taken from the "
                   "summaries of the two ticket views.")
        .Table({{Label(""), Label("Hours"), Label("Cost")},
                {Label("Open tickets"), Formula("OPENHOURS", openSummary + ".VIEWHOURS" + kMoney),
                 Formula("OPENCOST", openSummary + ".VIEWCOST" + kMoney)},
                {Label("Closed tickets"), Formula("CLOSEDHOURS", closedSummary + ".VIEWHOURS" + kMoney),
                 Formula("CLOSEDCOST", closedSummary + ".VIEWCOST" + kMoney)},
                {Label("All tickets"), Formula("TOTALHOURS", std::string("OPENHOURS+CLOSEDHOURS") + kMoney),
                 Formula("GRANDTOTAL", std::string("OPENCOST+CLOSEDCOST") + kMoney)}},
               {2400, 1500, 1500});
    return note.Rtf();
}

std::string ContactNote(const TContact& contact)
{
    // The formulas rest on the contact's name matching the caption of that customer's branches in
    // the ticket views.
    const std::string name = NormalizedName(contact.Name);
    TNoteBuilder note;
    note.Heading(contact.Name);
    for (const std::string& paragraph : contact.Text)
        note.Paragraph(paragraph);
    note.Table({{Label("Hours, all tickets"), Formula("BILLEDHOURS", "@" + name + ".TICKETHOURS" + kMoney)},
                {Label("Cost, all tickets"), Formula("BILLEDCOST", "@" + name + ".TICKETCOST" + kMoney)}},
               {3200, 1600});
    note.Paragraph("The references below the note open the customer's web site, write to their IT contact, "
                   "show their shared folder and their service agreement.");
    return note.Rtf();
}

// Lines of braced section headings and name=value entries. Composition orders the rows by OPENED,
// Line Headings and Column Headings title the ticket cells, and Drop Lists give the values STATUS
// and PRIORITY offer; a value holding spaces is quoted.
TStringLines ProjectMappings()
{
    return {
        "{ Composition }",
        "OrderBy=OPENED",
        "{ Line Headings }",
        "TICKETCOST=Cost,9",
        "TICKETHOURS=Hours,6",
        "OPENED=Opened,10",
        "PRIORITY=Priority,8",
        "STATUS=Status,19",
        "{ Column Headings }",
        "STATUS=Status",
        "PRIORITY=Priority",
        "OPENED=Opened",
        "TICKETHOURS=Hours",
        "TICKETCOST=Cost",
        "{ Drop Lists }",
        "STATUS=New,Open,\"Waiting on Customer\",Resolved,Closed",
        "PRIORITY=Low,Normal,High,Urgent",
    };
}

} // namespace

void BuildSupportTickets(TApplicationWriter& writer)
{
    TViewSet& project = writer.Project();
    // The mappings belong to the project as a whole, not to one view.
    project.Mappings = ProjectMappings();

    // Filled by both AddTicketView calls, so references can reach open and closed tickets alike.
    std::vector<std::pair<std::string, TSubdoc*>> tickets;
    // Only the open-ticket view opens with the project; the views are added, and so kept, in this
    // order.
    TView& open = writer.AddView(kOpenView, true);
    AddTicketView(writer, open, OpenTickets(), true, tickets);
    TView& closed = writer.AddView(kClosedView, false);
    AddTicketView(writer, closed, ClosedTickets(), false, tickets);

    TView& customers = writer.AddView(kCustomersView, false);
    // Totals is added first, so it is root 0 and the contacts are roots 1 onward.
    writer.AddItem(customers, nullptr, "Totals", TotalsNote());
    for (const TContact& contact : Contacts()) {
        TSubdoc& item = writer.AddItem(customers, nullptr, contact.Name, ContactNote(contact));
        // Every contact item gets three references: its web address, its email and its shared
        // folder.
        writer.AddReference(rkWebAddress, contact.Web, std::string(contact.Name) + " web site", {&item});
        writer.AddReference(rkEmail, contact.Email, std::string(contact.Name) + " IT contact", {&item});
        writer.AddReference(rkLocation, std::string("/srv/support/") + contact.Name,
                            std::string(contact.Name) + " shared folder", {&item});
    }
    // Root 1 is the first contact's item, since Totals took root 0. Reordering Contacts() or
    // adding a root ahead of it changes which customer gets the agreement.
    TSubdoc* acme = customers.Roots.at(1);
    // A stored document: the last argument is the file's text, kept as the reference's pending
    // file, and "agreement" is its key word.
    writer.AddReference(rkDocument, "Acme service agreement.txt", "Acme Ltd service agreement", {acme},
                        "agreement",
                        "Service agreement between Acme Ltd and its IT support\n\n"
                        "Remote support: 85.00 an hour, answered within four working hours.\n"
                        "Visits: 110.00 an hour, on site the next working day.\n"
                        "Urgent tickets: answered within one hour.\n");
    // One reference can serve several items; each listed ticket gains its key.
    writer.AddReference(rkEmail, "dana.whitfield@acme.example", "Dana Whitfield, Acme Ltd",
                        {Ticket(tickets, "1001"), Ticket(tickets, "1004")});
    // This document reference and the two below attach to single tickets, found by number in the
    // list AddTicketView filled.
    writer.AddReference(rkDocument, "Second floor printer settings.txt", "Printer settings after the visit",
                        {Ticket(tickets, "1001")}, "printer",
                        "Second floor printer\n\nAddress: 192.168.10.40 (fixed)\nQueue: PRN-2F\n"
                        "Driver: PostScript, duplex on\n");
    writer.AddReference(rkWebAddress, "https://receipt-printers.example/manuals/tp80",
                        "Receipt printer manual", {Ticket(tickets, "1002")});
    writer.AddReference(rkLocation, "/srv/support/Cobalt Dental/Backups", "Backup reports",
                        {Ticket(tickets, "0996")});

    // Scope names the open-ticket view by its caption, so renaming kOpenView moves the scope with
    // it. The rows are ordered by TICKETCOST.
    writer.AddReport("Open Tickets by Cost", {
                                                 "{ Composition }",
                                                 std::string("Scope=") + kOpenView,
                                                 "OrderBy=TICKETCOST",
                                             });
}
