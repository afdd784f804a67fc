# The Debian changelog made from NEWS.md; see news-to-changelog.sh, which
# runs it with the variables package, version, maintainer and epoch set.
function fail(message) {
  printf "%s:%d: %s\n", FILENAME, FNR, message > "/dev/stderr"
  failed = 1
  exit 1
}

# Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
function daysFromCivil(y, m, d,    era, yoe, doy, doe) {
  y -= (m <= 2)
  era = int(y / 400)
  yoe = y - era * 400
  doy = int((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1
  doe = yoe * 365 + int(yoe / 4) - int(yoe / 100) + doy
  return era * 146097 + doe - 719468
}

# "Sat, 12 Dec 2026 17:05:09 +0000" for a time in seconds since 1970, UTC.
function rfc2822(seconds,    days, rest, z, era, doe, yoe, doy, mp, d, m, y) {
  days = int(seconds / 86400)
  rest = seconds - days * 86400
  z = days + 719468
  era = int(z / 146097)
  doe = z - era * 146097
  yoe = int((doe - int(doe / 1460) + int(doe / 36524) - int(doe / 146096)) / 365)
  doy = doe - (365 * yoe + int(yoe / 4) - int(yoe / 100))
  mp = int((5 * doy + 2) / 153)
  d = doy - int((153 * mp + 2) / 5) + 1
  m = mp < 10 ? mp + 3 : mp - 9
  y = yoe + era * 400 + (m <= 2)
  return sprintf("%s, %02d %s %04d %02d:%02d:%02d +0000",
                 substr("ThuFriSatSunMonTueWed", (days % 7) * 3 + 1, 3), d,
                 substr("JanFebMarAprMayJunJulAugSepOctNovDec", (m - 1) * 3 + 1, 3), y,
                 int(rest / 3600), int(rest % 3600 / 60), rest % 60)
}

# The Markdown marks taken out of a text: a code span of one word loses its
# backticks, one of several words is quoted ("cannot write NAME"), and
# strong text loses its stars.
function plain(text,    out, before, span) {
  out = ""
  while (match(text, /`[^`]*`/)) {
    before = substr(text, 1, RSTART - 1)
    gsub(/\*\*/, "", before)
    span = substr(text, RSTART + 1, RLENGTH - 2)
    if (span ~ /[ \t]/) span = "\"" span "\""
    out = out before span
    text = substr(text, RSTART + RLENGTH)
  }
  gsub(/\*\*/, "", text)
  gsub(/`/, "", text)
  return out text
}

# The words of the item in hand, wrapped after "first" and then "next".
function flushItem(    count, words, i, line, width) {
  if (item == "") return
  count = split(plain(item), words, /[ \t]+/)
  width = 78
  line = itemFirst
  for (i = 1; i <= count; i++) {
    if (words[i] == "") continue
    if (line != itemFirst && line != itemNext && length(line) + 1 + length(words[i]) > width) {
      print line
      line = itemNext
    }
    line = line ((line == itemFirst || line == itemNext) ? "" : " ") words[i]
  }
  print line
  item = ""
}

function closeEntry() {
  if (!inEntry) return
  flushItem()
  if (!items) print "  * No changes noted."
  print ""
  print " -- " maintainer "  " entryDate
  inEntry = 0
}

/^## / {
  closeEntry()
  if (!match($0, /^## [0-9][0-9.]*[0-9] \((coming|[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\)[ \t]*$/))
    fail("a version heading is \"## X.Y.Z (YYYY-MM-DD)\" or \"## X.Y.Z (coming)\": " $0)
  entryVersion = $2
  when = substr($3, 2, length($3) - 2)
  if (!seen && entryVersion != version)
    fail("the newest version is " entryVersion ", the project is " version)
  if (seen && when == "coming")
    fail("only the newest version can be coming: " $0)
  if (when == "coming") {
    if (epoch !~ /^[0-9]+$/) fail("no time for the coming version: " epoch)
    distribution = "UNRELEASED"
    entryDate = rfc2822(epoch + 0)
  } else {
    distribution = "unstable"
    entryDate = rfc2822(daysFromCivil(substr(when, 1, 4) + 0, substr(when, 6, 2) + 0,
                                      substr(when, 9, 2) + 0) * 86400)
  }
  if (seen) print ""
  print package " (" entryVersion ") " distribution "; urgency=medium"
  print ""
  seen = 1
  inEntry = 1
  items = 0
  next
}

!inEntry { next }

/^[ \t]*$/ { flushItem(); next }

# A heading within an entry ("### Packaging") starts a group of its items,
# under a line of its own ("  Packaging:") after a blank one.
/^### / {
  flushItem()
  title = plain(substr($0, 5))
  sub(/[ \t]+$/, "", title)
  print ""
  print "  " title ":"
  next
}

/^[-*] / {
  flushItem()
  item = substr($0, 3)
  itemFirst = "  * "
  itemNext = "    "
  items++
  next
}

/^[ \t]+[-*] / {
  flushItem()
  item = $0
  sub(/^[ \t]+[-*] /, "", item)
  itemFirst = "    - "
  itemNext = "      "
  items++
  next
}

# A wrapped line goes on with its item; a paragraph outside a list becomes
# an item of its own.
{
  if (item == "") {
    itemFirst = "  * "
    itemNext = "    "
    items++
  }
  item = item " " $0
}

END {
  if (failed) exit 1
  if (!seen) fail("no version heading")
  closeEntry()
}
