#pragma once

#include "base/Vector.h"
#include "ui/toolkit/MenuItem.h"

#include <functional>

namespace quorvalen {

struct Settings;

/// The first command of the option-and-menu dispatcher; a chosen value minus this is its index.
constexpr int kFirstMenuCommand = 55101;
constexpr int kLastMenuCommand = 55130;

/// The main menu: connection settings; the personal page (only while the contact list is shown and the
/// page is known); change password, credits and services, and service discovery (only while the connection
/// is ready); About; Exit.
Vector<MenuItem> mainMenuItems(bool contactListVisible, bool hasPersonalPage, bool connectionReady);

/// The View menu, each entry checked as the option stands: one page, sort by name (checked when sorting
/// by status is off), pictures, offline contacts. `lang` gives the language texts of two labels.
Vector<MenuItem> viewMenuItems(const Settings& settings, const std::function<String(int)>& lang);

}  // namespace quorvalen
