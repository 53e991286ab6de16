# Prints why each skipped test skipped, as "  NAME: REASON" lines.
#   awk -f skip_reasons.awk NAMES Testing/Temporary/LastTest.log
# NAMES holds the skipped tests' names, one a line, in the order to print.
# CTest's summary says only "Skipped"; the reason is in the test's output,
# which LastTest.log keeps: for a GoogleTest case, the message after its
# "file:line: Skipped" line; for any other test, its last line of output.
FNR == NR { if ($0 != "") { wanted[$0] = 1; order[++count] = $0 }; next }

/^[0-9]+\/[0-9]+ Testing: / {
  name = substr($0, index($0, "Testing: ") + 9)
  in_output = 0; gtest = 0; collecting = 0; message = ""; last = ""
  next
}
$0 == "Output:" { getline; in_output = 1; next }
$0 == "<end of output>" {
  in_output = 0
  if (name in wanted) reason[name] = gtest ? (message != "" ? message : "(no reason given)") : last
  next
}
in_output {
  if (collecting && /^\[  SKIPPED \]/) {
    collecting = 0
  } else if (collecting) {
    if ($0 != "") message = message (message == "" ? "" : " ") $0
  } else if (/: Skipped$/) {
    gtest = 1; collecting = 1
  }
  if ($0 != "") last = $0
}

END {
  for (i = 1; i <= count; i++) {
    printf "  %s: %s\n", order[i], (order[i] in reason ? reason[order[i]] : "(no output recorded)")
  }
}
