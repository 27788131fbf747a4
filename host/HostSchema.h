// The host database's schema as an ordered list of steps. Step n (from 1)
// brings a database of version n - 1 to version n: it creates or alters
// its tables, keeps the rows already there and adds its demo rows. A new
// step goes at the end of the list and never changes an earlier one, so
// that every older database, and a fresh one, ends with the same schema.
#pragma once

#include <span>

class THostDatabase;

using THostSchemaStep = void (*)(THostDatabase& db);

// The steps in order; THostDatabase::Open runs the ones a database lacks,
// each in a transaction of its own.
std::span<const THostSchemaStep> HostSchemaSteps();

// 1: products, retail bills and their index (the first host's tables).
void HostSchemaStep1(THostDatabase& db);
// 2: the service objects' tables: master tables with rec, son count and
// parent (ptype gains the three), the field table and its configuration,
// grid layouts, designed layouts, user-defined kinds, rights, functions,
// menus, related functions, bill types.
void HostSchemaStep2(THostDatabase& db);
// 3: stores, sales bills and invoice records with their lines, bill types
// and the dosage forms' tax codes; products gain the dosage form, buyers
// their tax number, address and bank.
void HostSchemaStep3(THostDatabase& db);
// 4: the button rights of the login user and the change log of fields
// edited on posted bills (host/HostBizControls).
