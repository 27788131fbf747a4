/* The medical-insurance centre's client library as the plug-in reaches it:
 * libYbCentre.so, loaded from the plug-in's folder on first need, entries
 * resolved by name.
 *
 * Texts are zero-terminated GBK. Every text the centre hands back (through
 * the const char** outputs) is its own and stays valid until the next call
 * of any entry; callers copy what they keep. Null output pointers are
 * allowed and skipped. A result of 0 or more is success, a negative result
 * failure with the reason in the message.
 *
 * State lives in an SQLite file: KELO_YBCENTRE_DB names it, else
 * "ybcentre.db" beside the library. Entries serialise on the database, so
 * two processes (the host and a test) see one centre.
 */
#ifndef KELO_YBCENTRE_H
#define KELO_YBCENTRE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the interface (the database; demo persons on first use). */
typedef int (*TYbCentreOpen)(const char** message);
/* Closes the interface; a later entry opens it again. */
typedef int (*TYbCentreClose)(const char** message);
/* One business code with its input document. On success of "48" and "42"
 * a pending transaction is started: serial is its settlement number and
 * checkCode its check code, both to be confirmed or cancelled. "03" reads
 * the card in the reader, "46" and "Q99A" write a settlement list to the
 * input's outputfile. "Q48" answers what the centre holds of the
 * settlement numbered by the input's yka103, for a confirm or cancellation
 * whose answer was lost: output yka103, akc190, aac001 and state, which is
 * "settled", "cancelled", "pending" (pre-settled, not confirmed) or
 * "none". */
typedef int (*TYbCentreCall)(const char* code, const char* input, const char** serial, const char** checkCode,
                             const char** output, const char** message);
/* Confirms the pending transaction of that serial and check code. A
 * transaction already confirmed confirms again without effect. */
typedef int (*TYbCentreConfirm)(const char* serial, const char* checkCode, const char** message);
/* Drops the pending transaction of that serial; fails when none is
 * pending (confirmed, dropped, or never started). */
typedef int (*TYbCentreCancel)(const char* serial, const char** message);
/* Text commands of the test bench and the host's scripts (one line each):
 *   reset                          empty state, demo persons again
 *   card AAC001 | card -           the card in the reader, or none
 *   person AAC001 NAME SEX AGE BALANCE CENTRE [CATEGORY [UNIT [IDNO [LIMIT]]]]
 *   balance AAC001                 answers the account balance
 *   settlements                    answers one line per settlement:
 *                                  settlement number, serial, person, state,
 *                                  total, pooled, account, cash (tabs)
 *   pending                        answers the pending transaction or ""
 *   fail STEP before|after N [CODE [MSG]]
 *                                  the next N opens, codes, confirms or
 *                                  cancels of STEP (open, confirm, cancel,
 *                                  or a business code) fail before their
 *                                  work or after committing it (a lost
 *                                  answer); confirm:48, confirm:42,
 *                                  cancel:48 and cancel:42 name only the
 *                                  confirms or cancels of that kind of
 *                                  transaction and go first
 *   fail clear                     no more faults
 * A negative result with the reason for an unknown or malformed command. */
typedef int (*TYbCentreControl)(const char* command, const char** answer);

int YbCentreOpen(const char** message);
int YbCentreClose(const char** message);
int YbCentreCall(const char* code, const char* input, const char** serial, const char** checkCode,
                 const char** output, const char** message);
int YbCentreConfirm(const char* serial, const char* checkCode, const char** message);
int YbCentreCancel(const char* serial, const char** message);
int YbCentreControl(const char* command, const char** answer);

#ifdef __cplusplus
}
#endif

#endif
