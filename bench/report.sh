#!/usr/bin/env bash
# Turns the bench's results (the .tsv files that scripts/bench collects) into the one table,
# printed and written to <docs>/performance.md, and the plot <docs>/pass-cost.png.
#
#   bench/report.sh <results dir> <docs dir> [quick]
set -uo pipefail
results=$1
docs=$2
quick=${3:-}

for file in sim wine file idle; do
    [[ -s $results/$file.tsv ]] || { echo "report: missing $results/$file.tsv" >&2; exit 1; }
done

# Every row of every file, one "kind<TAB>fields..." line each; awk does all the arithmetic.
all=$(cat "$results"/sim.tsv "$results"/wine.tsv "$results"/file.tsv "$results"/idle.tsv)

# The table (markdown) and, after a line "--causes--", the paragraphs on missed targets.
report=$(awk -F'\t' -v quick="$quick" '
function verdict(ok) { if (ok) return "met"; missed++; return "**missed**" }
function us(x) {
    x += 0
    if (x >= 10000) return sprintf("%.1f ms", x / 1000)
    if (x >= 100) return sprintf("%.0f µs", x)
    return x >= 10 ? sprintf("%.1f µs", x) : sprintf("%.2f µs", x)
}
# Three decimals, or four where three would hide which side of the target a ratio is on.
function ratio(x) {
    text = sprintf("%.3f", x)
    if (text + 0 == 1.1 && x != 1.1) text = sprintf("%.4f", x)
    return text
}
function group(n) { return n >= 1000 ? sprintf("%d,%03d", int(n / 1000), n % 1000) : n }
$1 == "sim"     { simN[++sims] = $2 + 0; simCalls[sims] = $3 + 0; simFloor[sims] = $4 + 0; simNs[sims] = $6 + 0; simSteady[sims] = $7 + 0 }
$1 == "pass"    { p = ++passes; passN[p] = $2 + 0; passK[p] = $3 + 0; rounds = $4 + 0; A[p] = $5 + 0; B[p] = $6 + 0; C[p] = $7 + 0
                  L[p] = $8 + 0; S[p] = $9 + 0; ab[p] = $10 + 0; abq1[p] = $11 + 0; abq3[p] = $12 + 0; ac[p] = $13 + 0
                  acq1[p] = $14 + 0; acq3[p] = $15 + 0 }
$1 == "split"   { for (i = 3; i <= 8; i++) split_[$2, i - 2] = $i + 0 }
$1 == "startup" { runs = $2 + 0; st[1] = $3 + 0; st[2] = $4 + 0; st[3] = $5 + 0; stR = $6 + 0; stQ1 = $7 + 0; stQ3 = $8 + 0
                  stC = $9 + 0; stCq1 = $10 + 0; stCq3 = $11 + 0 }
$1 == "memory"  { mem[1] = $3 + 0; mem[2] = $4 + 0; mem[3] = $5 + 0; memR = $6 + 0; memQ1 = $7 + 0; memQ3 = $8 + 0; memC = $9 + 0 }
$1 == "file"    { size = $2 + 0; dlls = $3; foreign = $4 }
$1 == "create"  { mkMain = $2 + 0; mkCombo = $3 + 0; mkButtons = $4 + 0; mkList = $5 + 0 }
$1 == "idle"    { idleApp = $3 + 0; idleBare = $4 + 0; idleRested = $5 + 0 }
END {
    print "| Measure | Panewarden | Compared with | Ratio | Target | Result |"
    print "|---|---|---|---|---|---|"

    # 1. The simulated desktop: calls against the floor, time, and how both grow.
    slope = (simCalls[sims] - simCalls[1]) / simN[sims]
    affine = 1
    for (i = 1; i <= sims; i++) {
        if (simCalls[i] - simCalls[1] != slope * simN[i]) affine = 0
        ok = simCalls[i] == simFloor[i] && simSteady[i] == 1
        printf "| Sim, N = %s: calls and time per pass | %s calls, %s | floor %s calls | %.3f | calls = floor | %s |\n",
            group(simN[i]), group(simCalls[i]), us(simNs[i] / 1000), group(simFloor[i]), simCalls[i] / simFloor[i], verdict(ok)
    }
    # The growth exponent over each of the last two decades: 1 for linear, 2 for quadratic.
    e1 = log(simNs[sims - 1] / simNs[sims - 2]) / log(10)
    e2 = log(simNs[sims] / simNs[sims - 1]) / log(10)
    printf "| Sim, growth with N | +%.1f calls per window, exactly; time x%.2f per tenfold N (exponent %.2f from 100 to 1,000, %.2f from 1,000 to 10,000) | linear: exponent 1 | %.2f | linear (exponent ≤ 1.2) | %s |\n",
        slope, exp(e2 * log(10)), e1, e2, e2, verdict(affine && e1 <= 1.2 && e2 <= 1.2)

    # 2. Passes under Wine.
    for (p = 1; p <= passes; p++) {
        printf "| Wine, N = %s visible windows: time per pass | %s | bare calls %s; the same calls in the exe'"'"'s loop %s (x%s) | %s (%s–%s) | ≤ 1.10 | %s |\n",
            group(passN[p]), us(A[p]), us(B[p]), us(C[p]), ratio(ac[p]), ratio(ab[p]), ratio(abq1[p]), ratio(abq3[p]), verdict(ab[p] <= 1.10)
    }

    # 3. Start-up and memory.
    printf "| Wine: start-up to the main window visible | %.1f ms | bare program %.1f ms; with the exe'"'"'s 23 controls too %.1f ms (x%s) | %s (%s–%s) | ≤ 1.10 | %s |\n",
        st[1], st[2], st[3], ratio(stC), ratio(stR), ratio(stQ1), ratio(stQ3), verdict(stR <= 1.10)
    printf "| Wine: peak working set | %.1f MiB | bare program %.1f MiB; with the 23 controls %.1f MiB (x%s) | %s (%s–%s) | ≤ 1.10 | %s |\n",
        mem[1] / 1024, mem[2] / 1024, mem[3] / 1024, ratio(memC), ratio(memR), ratio(memQ1), ratio(memQ3), verdict(memR <= 1.10)

    # 4. The exe.
    printf "| Exe size, stripped | %.1f KiB (%d bytes) | | | ≤ 128 KiB | %s |\n", size / 1024, size, verdict(size <= 128 * 1024)
    printf "| Imported DLLs | %s | | | system DLLs only | %s |\n", dlls, verdict(foreign == "")
    printf "| Wine: processor time while idle for 5 s, no input | %.1f ms | bare program %.1f ms | | ≤ 10 ms | %s |\n",
        idleApp, idleBare, verdict(idleApp <= 10 && idleRested == 1)

    print "--causes--"
    for (p = 1; p <= passes; p++) {
        if (ab[p] <= 1.10) continue
        gap = ab[p] - 1
        looped = C[p] / B[p] - 1
        printf "- **Time per pass with %s windows: x%s of the bare calls.** The exe cannot be timed without its message loop: each pass that a posted message causes comes with a `GetMessageA`, the `Sleep(1)` after the pass and a dispatch, which the bare calls back to back (%s a pass) do not pay. The same bare calls inside a loop of the exe'"'"'s shape, timed as the exe is, cost %s, %.0f%% more: the loop alone costs %s a message (the `Sleep(1)` alone %s)%s. ",
            group(passN[p]), ratio(ab[p]), us(B[p]), us(C[p]), 100 * looped, us(L[p]), us(S[p]),
            (C[p] - B[p] - L[p] > 0 ? ", and a pass that follows a `Sleep(1)` runs slower than one that follows another pass, by the remaining " us(C[p] - B[p] - L[p]) : ", which covers all of it")
        if (ac[p] <= 1.10 && looped >= gap / 2) {
            printf "Against those the exe is at x%s (quartiles %s–%s): the loop makes the difference, not the pass (on the simulated desktop the pass makes exactly the floor of calls), and its share falls as the pass grows. The loop'"'"'s sleep after every pass is fixed behaviour, so no change to the program removes this without changing that behaviour; it needs a decision by the product owner, not a code fix.\n",
                ratio(ac[p]), ratio(acq1[p]), ratio(acq3[p])
        } else if (ac[p] <= 1.10 && abq1[p] <= 1.10) {
            printf "That is too little to explain a gap of %.0f%%, and the pairs of this run spread across the target (quartiles %s–%s): the machine'"'"'s noise was as large as the gap. Against the bare calls in the loop the exe is at x%s (quartiles %s–%s). Run the bench again on a quieter machine before looking for a cause in the program.\n",
                100 * gap, ratio(abq1[p]), ratio(abq3[p]), ratio(ac[p]), ratio(acq1[p]), ratio(acq3[p])
        } else {
            printf "Against those the exe is at x%s (quartiles %s–%s), so the loop does not explain it: look at the program'"'"'s own work per pass, with the simulated desktop'"'"'s call counts first (above), then by timing the pass'"'"'s steps one by one.\n",
                ratio(ac[p]), ratio(acq1[p]), ratio(acq3[p])
        }
    }
    if (stR > 1.10) {
        printf "- **Start-up.** The bare program creates one window; the exe must also create the 23 controls of its main window before it shows it. Timed alone in this run, creating the main window takes %.1f ms, the drop-down combo box %.1f ms (its edit field and its drop-down list are windows of their own), the 21 push buttons %.1f ms and the list box %.1f ms: %.1f ms for the controls, against a difference of %.1f ms between the medians. ",
            mkMain, mkCombo, mkButtons, mkList, mkCombo + mkButtons + mkList, st[1] - st[2]
        if (stC <= 1.10) {
            printf "A program that creates the same main window with the same 23 controls and shows it (the baseline) starts in %.1f ms, and against it the exe is at x%s (quartiles %s–%s), within the target: the controls make the difference, not the program'"'"'s own start-up work (the search for a running copy included). Start-up creates every control before it shows the main window, and both the controls and that order are fixed, so no change to the program removes this cost; whether the target should allow for the controls is for the product owner to decide.\n",
                st[3], ratio(stC), ratio(stCq1), ratio(stCq3)
        } else {
            printf "Against a program that creates the same 23 controls (%.1f ms) the exe is still at x%s: its own start-up work costs more than the controls in this run.\n", st[3], ratio(stC)
        }
    }
    if (memR > 1.10) print "- **Peak working set.** Above the target in this run; see the ratio against the baseline with the same controls in the table."
    if (size > 128 * 1024) print "- **Exe size.** Above 128 KiB stripped; what the file is made of is listed above, by library."
    if (foreign != "") printf "- **Imported DLLs.** Not system DLLs: %s.\n", foreign
    if (idleApp > 10 || idleRested != 1) print "- **Idle processor time.** Above 10 ms in 5 s, or the exe never came to rest before the span began."
    if (missed == 0) print "Every target was met in this run."

    print "--split--"
    for (p = 1; p <= passes; p++) {
        n = passN[p]
        total = 0
        for (i = 1; i <= 6; i++) total += split_[n, i]
        printf "- %s windows: the walk %s, visibility queries %s, caption reads %s, class-name reads %s, the combo box'"'"'s deletions and additions %s, the fixed queries %s (%.0f%% of the pass in calls about other windows).\n",
            group(n), us(split_[n, 1]), us(split_[n, 2]), us(split_[n, 3]), us(split_[n, 4]), us(split_[n, 5]), us(split_[n, 6]),
            100 * (split_[n, 1] + split_[n, 2] + split_[n, 3] + split_[n, 4]) / total
    }
    print "--plotdata--"
    for (i = 1; i <= sims; i++) if (simN[i] > 0) printf "sim %d %.4f %d %d\n", simN[i], simNs[i] / 1000, simCalls[i], simFloor[i]
    for (p = 1; p <= passes; p++) printf "wine %d %.2f %.2f %.2f %.4f %.4f %.4f %.4f %.4f %.4f\n", passN[p], A[p], B[p], C[p], ab[p], abq1[p], abq3[p], ac[p], acq1[p], acq3[p]
    print "--meta--"
    printf "%d %d %d\n", runs, rounds, missed
}' <<<"$all") || exit 1

table=$(sed -n '1,/^--causes--$/p' <<<"$report" | sed '$d')
causes=$(sed -n '/^--causes--$/,/^--split--$/p' <<<"$report" | sed '1d;$d')
split=$(sed -n '/^--split--$/,/^--plotdata--$/p' <<<"$report" | sed '1d;$d')
plotdata=$(sed -n '/^--plotdata--$/,/^--meta--$/p' <<<"$report" | sed '1d;$d')
read -r runs rounds missed < <(sed -n '/^--meta--$/{n;p}' <<<"$report")

# What the exe is made of (the "part" rows, from its link map).
parts=$(awk -F'\t' '
function kib(n) { return sprintf("%.1f KiB", n / 1024) }
$1 == "file"  { size = $2 + 0 }
$1 == "part"  { order[++n] = $2; bytes[$2] = $3 + 0 }
END {
    label["ours"] = "our own code: the app, the Win32 backend and the couriers, the entry and the terminate handler"
    label["string"] = "the string code: libstdc++'"'"'s `std::string`, one object of it, linked whole"
    label["eh"] = "exceptions: throwing and unwinding (libstdc++'"'"'s support for them, libgcc'"'"'s unwinder), for `std::bad_alloc` and the clean-ups on its way out"
    label["cxx"] = "the rest of libstdc++: `operator new` and `delete`, hash tables, the guards of function-local statics"
    label["threads"] = "the threading library, winpthreads: libstdc++'"'"'s posix flavour takes its locks and thread-local data from it"
    label["crt"] = "the runtime start-up: MinGW'"'"'s crt2.o, libmingw32 and libmingwex, libgcc'"'"'s helpers"
    label["imports"] = "the import stubs of kernel32, user32 and msvcrt"
    label["resource"] = "the version resource"
    label["rest"] = "the PE headers, the tables the linker makes itself (imports, relocations) and the padding of each section to 512 bytes in the file"
    printf "The exe as shipped, stripped: %s (%d bytes). Its parts, by where each comes from (read\n", kib(size), size
    printf "from the link map `panewarden.map` that the build writes beside the exe):\n\n"
    for (i = 1; i <= n; i++) if (bytes[order[i]] > 0) printf "- %s (%.0f%%): %s.\n", kib(bytes[order[i]]), 100 * bytes[order[i]] / size, label[order[i]]
    printf "\n"
    printf "It is built by Debian'"'"'s compilers of the win32 threading flavour (`x86_64-w64-mingw32-g++-win32`,\n"
    printf "the mingw-win32 preset), which link no threading library in: the couriers use Win32'"'"'s own threads.\n"
    printf "The e2e driver and these benchmarks, which need `std::thread`, come from the posix flavour.\n"
}' "$results/file.tsv")

echo "$table"

# ---- What the couriers cost (courier.tsv from Wine, couriersim.tsv from the sim) -------------------
courier_section="Not measured in this run (no $results/courier.tsv or $results/couriersim.tsv)."
courier_causes=""
if [[ -s $results/courier.tsv && -s $results/couriersim.tsv ]]; then
    courier_report=$(cat "$results/courier.tsv" "$results/couriersim.tsv" | awk -F'\t' '
function group(n) { return n >= 1000 ? sprintf("%d,%03d", int(n / 1000), n % 1000) : n }
function ms(x) { return x >= 10000 ? sprintf("%.1f s", x / 1000) : x >= 100 ? sprintf("%.0f ms", x) : sprintf("%.1f ms", x) }
function us(x) { return x >= 1000 ? sprintf("%.2f ms", x / 1000) : x >= 100 ? sprintf("%.0f µs", x) : sprintf("%.1f µs", x) }
function delta(x) { return x >= 0 ? ms(x) " more" : ms(-x) " less" }
function shape(d) { return sprintf("%s windows (and %d pop-ups) on %d threads", group(N[d]), pops[d], threads[d]) }
$1 == "courier" { d = ++desks; N[d] = $2 + 0; pops[d] = $3 + 0; threads[d] = $4 + 0; plain[d] = $5 + 0; couriered[d] = $6 + 0
                  r[d] = $7 + 0; q1[d] = $8 + 0; q3[d] = $9 + 0; pHide[d] = $10 + 0; cHide[d] = $11 + 0
                  pUn[d] = $12 + 0; cUn[d] = $13 + 0; rHide[d] = $14 + 0; rUn[d] = $15 + 0; rounds[d] = $16 + 0
                  lateRounds[d] = $17 + 0; lateCalls[d] = $18 + 0; handed[d] = $19 + 0; foreign[d] = $20 + 0
                  made[d] = $21 + 0; madeUn[d] = $22 + 0; madeLater[d] = $23 + 0; left[d] = $24 + 0
                  fcHide[d] = $25 + 0; fpHide[d] = $26 + 0; reads[d] = $29 + 0; rDone[d] = $30 + 0
                  listed[d] = $31 + 0; warm[d] = $32 + 0; firstLate[d] = $33 + 0; dq1[d] = $34 + 0; dq3[d] = $35 + 0
                  pDone[d] = $36 + 0; cDone[d] = $37 + 0 }
$1 == "couriercost" { timed = $2 + 0; hireUs = $3 + 0; handUs = $4 + 0; directUs = $5 + 0 }
$1 == "couriersim" { key = $2 SUBSEP $3 SUBSEP $5; if (!($3 in seen)) { seen[$3] = 1; simN[++sims] = $3 + 0; simW[sims] = $4 + 0 }
                     calls[key] = $6 + 0; threadReads[key] = $7 + 0; styleReads[key] = $8 + 0; shows[key] = $9 + 0; late[key] = $10 + 0 }
END {
    print "| Measure | With the couriers | Plain calls | Ratio | Target | Result |"
    print "|---|---|---|---|---|---|"
    for (d = 1; d <= desks; d++) {
        ok = r[d] <= 1.25
        if (!ok) missed++
        printf "| Wine, %s: Hide all + Unhide All | %s | %s | %.3f (%.3f–%.3f) | ≤ 1.25 | %s |\n",
            shape(d), ms(couriered[d]), ms(plain[d]), r[d], q1[d], q3[d], ok ? "met" : "**missed**"
        # Where calls came back late, our thread went on before they were made: the same rounds
        # until the couriers had made every call.
        if (lateRounds[d] > 0) {
            ok = rDone[d] <= 1.25
            if (!ok) missed++
            printf "| Wine, %s: the same, until the couriers had made every call | %s | %s | %.3f (%.3f–%.3f) | ≤ 1.25 | %s |\n",
                shape(d), ms(cDone[d]), ms(pDone[d]), rDone[d], dq1[d], dq3[d], ok ? "met" : "**missed**"
        }
    }
    for (d = 1; d <= desks; d++) {
        ok = made[d] == foreign[d] && madeUn[d] == 0 && madeLater[d] == 0 && left[d] == 0
        if (!ok) { missed++; wrongCount = 1 }
        printf "| Wine, %s: couriers made by the first Hide all; by anything after it | %d; %d | %d threads of other programs own a visible window | | one per such thread, once | %s |\n",
            shape(d), made[d], madeUn[d] + madeLater[d], foreign[d], ok ? "met" : "**missed**"
    }
    for (i = 1; i <= sims; i++) {
        n = simN[i]
        printf "| Sim, N = %s: calls of Hide all; of Unhide All | %d; %d | %d; %d | calls %.3f; %.3f | | |\n", group(n),
            calls["courier", n, "Hide all"], calls["courier", n, "Unhide All"], calls["plain", n, "Hide all"],
            calls["plain", n, "Unhide All"], calls["courier", n, "Hide all"] / calls["plain", n, "Hide all"],
            calls["courier", n, "Unhide All"] / calls["plain", n, "Unhide All"]
    }
    print ""
    perCall = handUs - directUs
    for (d = 1; d <= desks; d++) {
        w = N[d] + pops[d]
        printf "- %s: Hide all %s with the couriers, %s plain (%.2f ms a window, x%.3f); Unhide All %s, %s (x%.3f); %d rounds, ",
            shape(d), ms(cHide[d]), ms(pHide[d]), pHide[d] / w, rHide[d], ms(cUn[d]), ms(pUn[d]), rUn[d], rounds[d]
        if (lateRounds[d] == 0) printf "in none of which a call came back late; "
        else printf "**%d of them with calls that came back late** (%d calls in all; kept as measured: from a late call our thread goes on while its courier still makes it, and no longer waits for that courier'"'"'s next calls until it has caught up, so the couriers of different threads make their calls at the same time and such a round is not the plain calls one after another; until every call was made, x%.3f%s); ",
            lateRounds[d], lateCalls[d], rDone[d], (rDone[d] - r[d] < 0.0005 && r[d] - rDone[d] < 0.0005 ? ", the same: the couriers had nothing left when Unhide All ended" : "")
        printf "%d calls handed to couriers a round, one for each show and each hide of the %d windows listed. ", handed[d], listed[d]
        printf "The first Hide all made %d couriers (%d threads of the other programs own a visible window), its Unhide All and the later rounds %d more%s. ",
            made[d], foreign[d], madeUn[d] + madeLater[d],
            (d == 1 ? "" : (left[d] == 0 ? ", and none of the previous desktop'"'"'s was left: each had ended with its thread" : sprintf(", and **%d of the previous desktop'"'"'s were still there**", left[d])))
        printf "In that first round Hide all took %s against %s for the plain round after it (x%.3f, against x%.3f in the later rounds; the unmeasured plain Hide all before it, the first over this desktop, %s)",
            ms(fcHide[d]), ms(fpHide[d]), fcHide[d] / fpHide[d], rHide[d], ms(warm[d])
        if (firstLate[d] > 0) {
            printf ", but %d of its calls came back late, and the couriers'"'"' overlap outweighs what making %d of them costs (%s at the %s each measured below). ",
                firstLate[d], made[d], ms(made[d] * hireUs / 1000), us(hireUs)
        } else {
            printf ": %s than the later rounds'"'"' ratio gives, where making %d couriers at the %s measured below comes to %s. ",
                delta(fcHide[d] - rHide[d] * fpHide[d]), made[d], us(hireUs), ms(made[d] * hireUs / 1000)
        }
        own = handed[d] * perCall / 1000 + reads[d]
        printf "The couriers'"'"' own work in a round: %d hand-overs at %s each, %s, and the reads of each window'"'"'s thread and visible flag, made bare, %s; together %.1f%% of the plain round, half of it in each command",
            handed[d], us(perCall), ms(handed[d] * perCall / 1000), ms(reads[d]), 100 * own / plain[d]
        if (lateRounds[d] > 0) { print ".\n"; continue }
        printf ": Hide all took %s with the couriers, Unhide All %s, against %s each of their own work%s.\n",
            delta(cHide[d] - pHide[d]), delta(cUn[d] - pUn[d]), ms(own / 2),
            (cUn[d] - pUn[d] > own && cHide[d] - pHide[d] < own * 0.75 ? "; Unhide All'"'"'s shows cost more made by a courier'"'"'s thread than the hand-overs and reads account for, and Hide all'"'"'s hides do not" : "")
    }
    printf "- A courier itself, timed alone in the courier build'"'"'s worker (medians over %d couriers, each serving an idle thread of ours, with a call that names no window so that only the courier'"'"'s work counts): making it and handing it its first call %s; a call handed to one that exists %s, against %s for the same call made by our own thread. The first Hide all over the first desktop also pays for the worker'"'"'s own first round, so its ratio tells less than the later desktops'"'"'.\n",
        timed, us(hireUs), us(handUs), us(directUs)
    print "- A poll pass makes none of the four calls that go to a courier, so the couriers leave its cost as it was: on the simulated desktop it still makes exactly its floor of calls, and under Wine it is compared with the same calls made bare (the first table)."
    # The sim: what the couriers add must be the two reads per call and nothing else, at every size.
    exact = 1; calm = 1
    for (i = 1; i <= sims; i++) {
        n = simN[i]
        for (c = 1; c <= 2; c++) {
            cmd = c == 1 ? "Hide all" : "Unhide All"
            added = calls["courier", n, cmd] - calls["plain", n, cmd]
            reads_ = threadReads["courier", n, cmd] - threadReads["plain", n, cmd] + styleReads["courier", n, cmd] - styleReads["plain", n, cmd]
            if (added != reads_ || added != 2 * shows["plain", n, cmd] || shows["courier", n, cmd] != shows["plain", n, cmd]) exact = 0
            if (late["courier", n, cmd] != 0) calm = 0
        }
    }
    if (!exact || !calm) missed++
    b = simN[sims]
    printf "- Simulated desktop, windows of one program on 4 threads, one in ten owning a pop-up (N windows and N/10 pop-ups, all hidden and shown): the couriers add %.2f calls per window to Hide all and %.2f to Unhide All, %s, %s; %s. From N = %s to N = %s the calls of Hide all grow x%.2f with the couriers and x%.2f plain, for x%.2f as many windows.\n",
        (calls["courier", b, "Hide all"] - calls["plain", b, "Hide all"]) / simW[sims],
        (calls["courier", b, "Unhide All"] - calls["plain", b, "Unhide All"]) / simW[sims],
        exact ? "exactly the thread and the visible flag read for each show or hide" : "**not just the thread and the visible flag of each show or hide**",
        exact ? "the same at every size and nothing else" : "**or not at every size**",
        calm ? "no call came back late, every thread answering" : "**calls came back late on a desktop where every thread answers**",
        group(simN[1]), group(b), calls["courier", b, "Hide all"] / calls["courier", simN[1], "Hide all"],
        calls["plain", b, "Hide all"] / calls["plain", simN[1], "Hide all"], simW[sims] / simW[1]
    print "--causes--"
    for (d = 1; d <= desks; d++) {
        if (r[d] <= 1.25) continue
        own = handed[d] * perCall / 1000 + reads[d]
        printf "- **The couriers on Hide all + Unhide All over %s: x%.3f.** Their own work, the hand-overs and the reads timed alone, comes to %s of the %s difference; ", shape(d), r[d], ms(own), ms(couriered[d] - plain[d])
        if (own < (couriered[d] - plain[d]) / 2) {
            printf "the rest is not the couriers'"'"' own work but the calls themselves made from a courier'"'"'s thread instead of ours: compare the ratios of Hide all and Unhide All above, and time the plain calls from a second thread of ours before changing the couriers.\n"
        } else {
            printf "the couriers'"'"' own work is the cost: the hand-over (an event each way and the wake of two threads) and the two reads per call.\n"
        }
    }
    if (wrongCount) print "- **Couriers made.** Not one per thread of other programs that owns a visible window, or made again after the first Hide all, or left from a desktop whose threads had ended: see the table above."
    if (!exact || !calm) print "- **Calls on the simulated desktop.** The couriers added calls other than the thread and visible flag of each show or hide, or calls came back late where every thread answers."
}') || exit 1
    courier_section=$(sed -n '1,/^--causes--$/p' <<<"$courier_report" | sed '$d')
    courier_causes=$(sed -n '/^--causes--$/,$p' <<<"$courier_report" | sed '1d')
fi
if [[ -n $courier_causes ]]; then
    if [[ $causes == "Every target was met in this run." ]]; then causes=$courier_causes; else causes="$causes"$'\n'"$courier_causes"; fi
fi

# ---- What a command that changes many rows costs (rows.tsv) --------------------------------------
rows_section="Not measured in this run (no $results/rows.tsv)."
if [[ -s $results/rows.tsv ]]; then
    rows_report=$(awk -F'\t' '
function group(n) { return n >= 1000 ? sprintf("%d,%03d", int(n / 1000), n % 1000) : n }
function ms(x) { return x >= 10000 ? sprintf("%.1f s", x / 1000) : x >= 100 ? sprintf("%.0f ms", x) : sprintf("%.1f ms", x) }
function desk(d) { return group(N[d]) (N[d] == 1 ? " window" : " windows") (hung[d] ? " on as many threads that do not answer" : "") }
$1 == "rows" { d = ++desks; N[d] = $2 + 0; hung[d] = $3 + 0; idle[d] = $5 + 0; hide[d] = $6 + 0; unhide[d] = $9 + 0
               hideProbe[d] = $18 + 0; unhideProbe[d] = $19 + 0; hideMax[d] = $20 + 0; unhideMax[d] = $21 + 0; rounds = $22 + 0 }
END {
    print "| Measure | Panewarden | Slowest round | Target | Result |"
    print "|---|---|---|---|---|"
    for (d = 1; d <= desks; d++) {
        printf "| Wine, %s: Hide all; Unhide All | %s; %s (a pass with nothing held %s) | %s; %s | | |\n",
            desk(d), ms(hide[d]), ms(unhide[d]), ms(idle[d]), ms(hideMax[d]), ms(unhideMax[d])
        if (hung[d]) {
            longest = hideProbe[d] > unhideProbe[d] ? hideProbe[d] : unhideProbe[d]
            ok = longest <= 1000
            if (!ok) missed++
            printf "| Wine, %s: the longest a `WM_NULL` waited through both | %s | | ≤ 1 s | %s |\n",
                desk(d), ms(longest), ok ? "met" : "**missed**"
            ok = unhideMax[d] <= 300
            if (!ok) missed++
            printf "| Wine, %s: Unhide All | %s | %s | ≤ 300 ms | %s |\n", desk(d), ms(unhide[d]), ms(unhideMax[d]), ok ? "met" : "**missed**"
        } else {
            printf "| Wine, %s: the longest a `WM_NULL` waited through Hide all; Unhide All | %s; %s | | | |\n",
                desk(d), ms(hideProbe[d]), ms(unhideProbe[d])
        }
    }
    print ""
    printf "Medians of %d rounds. ", rounds
    print "Each round starts the exe over a desktop of another program'"'"'s visible windows, times one poll pass with nothing held, then holds \"Hide all\" for one pass, which lists every window, then \"Unhide All\", which shows them all and empties the list; a driver thread sends `WM_NULL` to the main window back to back meanwhile (`SendMessageTimeout`, 10 s) and keeps the longest wait. Where the threads do not answer, they stop just before Hide all and answer again once Unhide All has ended. From its second row, a command holds the list box'"'"'s redraw and repaints it once at its end, so a pass grows with the rows by the calls about the windows alone; `scripts/bench-turns --rows` sets two builds side by side."
    print "--causes--"
    for (d = 1; d <= desks; d++) {
        if (!hung[d]) continue
        longest = hideProbe[d] > unhideProbe[d] ? hideProbe[d] : unhideProbe[d]
        if (longest > 1000 || unhideMax[d] > 300) {
            printf "- **%s: a probe waited %s, and Unhide All took up to %s.** Our thread answers nothing while a pass runs but inside its waits for couriers; compare the pass with nothing held beside it, and the same desktop on a machine with nothing else running, before changing the commands.\n", desk(d), ms(longest), ms(unhideMax[d])
        }
    }
}' "$results/rows.tsv") || exit 1
    rows_section=$(sed -n '1,/^--causes--$/p' <<<"$rows_report" | sed '$d')
    rows_causes=$(sed -n '/^--causes--$/,$p' <<<"$rows_report" | sed '1d')
    if [[ -n $rows_causes ]]; then
        if [[ $causes == "Every target was met in this run." ]]; then causes=$rows_causes; else causes="$causes"$'\n'"$rows_causes"; fi
    fi
fi

# ---- The plot --------------------------------------------------------------------------------------
grep '^sim ' <<<"$plotdata" | cut -d' ' -f2- >"$results/plot-sim.dat"
grep '^wine ' <<<"$plotdata" | cut -d' ' -f2- >"$results/plot-wine.dat"
gnuplot <<EOF || exit 1
set terminal pngcairo size 1100,480 font "DejaVu Sans,10"
set output "$docs/pass-cost.png"
set multiplot layout 1,2 title "One poll pass as the desktop grows"
set logscale x
set grid
set xlabel "top-level windows on the desktop (N)"
set xrange [5:20000]
set logscale y
set key bottom right
set ylabel "time per pass (µs)"
set title "Time per pass (median)"
plot "$results/plot-wine.dat" using 1:2 with linespoints lw 2 pt 7 title "exe under Wine", \
     "$results/plot-wine.dat" using 1:4 with linespoints lw 1 pt 6 dt 2 title "bare calls in the exe's loop, Wine", \
     "$results/plot-wine.dat" using 1:3 with linespoints lw 1 pt 4 title "bare calls, Wine", \
     "$results/plot-sim.dat" using 1:2 with linespoints lw 2 pt 5 title "app on the simulated desktop"
unset logscale y
set yrange [0.7:*]
set key top right
set ylabel "ratio"
set title "Against the least the window system asks (median, quartiles)"
plot 1.10 with lines lw 1 dt 3 lc rgb "#c00000" title "target 1.10", \
     "$results/plot-wine.dat" using 1:5:6:7 with yerrorlines lw 2 pt 7 title "exe / bare calls, Wine", \
     "$results/plot-wine.dat" using 1:8:9:10 with yerrorlines lw 1 pt 6 dt 2 title "exe / bare calls in its loop, Wine", \
     "$results/plot-sim.dat" using 1:(\$3/\$4) with linespoints lw 2 pt 5 title "calls / floor, simulated desktop"
unset multiplot
EOF

# ---- The page ----------------------------------------------------------------------------------------
wine_version=$("${PW_WINE:-/usr/lib/wine/wine64}" --version 2>/dev/null || echo "Wine")
{
    echo "# Performance"
    echo
    echo "What a poll pass costs as the desktop grows, how close that is to the least the window"
    echo "system makes us pay, and what the exe costs to start, to keep in memory and to leave idle."
    echo "Written by \`scripts/bench\`$([[ -n $quick ]] && echo ' in its quick mode (fewer rounds: rougher figures)') on"
    echo "$(date -u +%Y-%m-%d), $(nproc) CPUs, $wine_version; run it again to bring the page up to date."
    echo
    echo "$table"
    echo
    echo "![Time and calls per pass against the number of top-level windows](pass-cost.png)"
    echo
    echo "## How measured"
    echo
    echo "Every figure is a median over repeated runs, and every ratio is taken between runs made in"
    echo "turns in the same session (the median of the ratios of the pairs, with its quartiles), since"
    echo "the machines are noisy: a slow moment touches both members of a pair."
    echo
    echo "- **Simulated desktop** (\`bench/sim_bench.cpp\`): the app and the simulated desktop built"
    echo "  natively (Release); N windows of another program, every other one visible and one visible"
    echo "  in five without a caption. The floor is counted from the desktop as built, not from the"
    echo "  counters: two combo box queries, 21 button states and the visibility test, and for the"
    echo "  refill two edit-text reads, the count, one deletion per previous item, the walk, one"
    echo "  visibility query per window, a caption read and an addition per visible window, a class"
    echo "  read per untitled one, and the reset of the empty edit text. \`PollControls\` is timed in"
    echo "  batches of about 4 ms, 9 batches in each of 5 rounds (the sizes taking turns); the call"
    echo "  count is the same in every pass. The growth exponent is log10 of the time ratio over a"
    echo "  tenfold N."
    echo "- **Passes under Wine** (\`bench/wine_bench.cpp\`, \`bench/baseline.cpp\`): on a private Xvfb"
    echo "  and Wine prefix, a second copy of the driver shows N visible windows (one in five without a"
    echo "  caption). The exe gets K messages posted: K-1 \`WM_NULL\` and, last, a \`BM_SETSTATE(FALSE)\`"
    echo "  to its \"[A]\" button after its state was set to \`BST_PUSHED\` alone (never the held state"
    echo "  108, so nothing fires); the time runs until the driver sees that state cleared, which it"
    echo "  reads without sending the exe anything. K is chosen for about 0.3 s a batch; $rounds rounds."
    echo "  The bare calls are the pass's calls in the exe's order, made straight to user32 by a GUI"
    echo "  program placed as the exe is (its main thread owns an equal combo box, 21 buttons and list"
    echo "  box): back to back, timed inside it; and inside a loop of the exe's shape (a pass per"
    echo "  message taken, \`Sleep(1)\`, dispatch), timed from outside exactly as the exe is. The same"
    echo "  calls made from a worker thread of the console driver came out slower and unsteady, so the"
    echo "  bare calls come from a program of their own."
    echo "- **Start-up and memory**: \`CreateProcess\` until the main window is visible (polled every"
    echo "  millisecond), and \`PeakWorkingSetSize\` (Wine reads it from Linux, VmHWM) once the window has"
    echo "  answered and painted; the exe, the bare program (\`bench/bare.cpp\`: a class, one window of the"
    echo "  main window's style and size, shown, a loop) and the baseline with the same 23 controls,"
    echo "  $runs runs each, in turns."
    echo "- **Idle**: the exe and the bare program run side by side; once each has used no processor time"
    echo "  for a second, the time on a CPU of all their threads (\`/proc/<pid>/task/*/schedstat\`) over"
    echo "  the next 5 s with no input. \`GetProcessTimes\` on another process answers fixed values"
    echo "  under Wine 8, so it is not used."
    echo "- **The exe**: the MinSizeRel build as shipped, stripped once more with"
    echo "  \`x86_64-w64-mingw32-strip\`; its imports from \`x86_64-w64-mingw32-objdump -p\`."
    echo
    echo "Where a Wine pass's bare calls spend their time (each kind of call timed alone):"
    echo
    echo "$split"
    echo
    echo "## What the exe is made of"
    echo
    echo "$parts"
    echo
    echo "Two things keep the static C++ runtime's share down (\`platform/win32/terminate.cpp\`, linked"
    echo "with \`--gc-sections\`): the runtime's terminate handler, which demangles and prints the type"
    echo "of an uncaught exception to a GUI exe's missing stderr, is replaced by one that only calls"
    echo "\`std::abort()\`; and the runtime's \`std::__throw_*\` functions for message-carrying errors"
    echo "call \`std::abort()\` as libstdc++ does when built without exceptions, which leaves out its"
    echo "exception classes and the second string implementation their messages use. Either way an"
    echo "uncaught failure ends the program with exit value 3, as before."
    echo
    echo "## What the couriers cost"
    echo
    echo "The app's \"Hide all\" followed by \"Unhide All\" over N answering windows of another program,"
    echo "each call handed to the courier of the window's thread (\`platform/courier.cpp\`,"
    echo "\`platform/win32/courier_threads.cpp\`) as the exe does it, against the same commands made as"
    echo "plain calls by our own thread (\`bench/courier_bench.cpp\`, \`bench/plain_calls.cpp\`). Under Wine"
    echo "the two builds run as two worker programs, each with a hidden main window and a real list box"
    echo "for the watch list, asked in turns by a driver (the one that goes first alternating from round"
    echo "to round). Every round checks that Hide all listed every visible window, that Unhide All"
    echo "emptied the list, and that every window of the other program was visible again once the"
    echo "couriers had made what they still held. A round with calls that came back late (past the"
    echo "100 ms bound; the couriers still make them, in order) is kept and counted, not made again. The"
    echo "ratio is the median of the rounds' ratios, with its quartiles. The other program holds its"
    echo "windows on 4 threads, or, on the last desktop, on a thread for each window, where Hide all makes"
    echo "the most couriers it can; one window in ten owns a visible pop-up on its thread, and Hide all"
    echo "hides and lists the pop-ups too. Its windows paint nothing of their own, so that the plain"
    echo "calls are as cheap as they can be and the couriers' share of the time as large as it can be."
    echo "Each worker counts the threads of its own process (\`CreateToolhelp32Snapshot\`) before and"
    echo "after each command, since every courier is a thread, and the courier build counts the calls"
    echo "handed to couriers and the late ones (the link wraps \`pw::courier::Carry\`). On each desktop a"
    echo "plain round goes first, unmeasured: the very first Hide all over a new desktop runs far faster"
    echo "under Wine 8 than any later one, whichever build makes it. The courier build's first round, in"
    echo "which it makes the desktop's couriers, is then timed against the plain round right after it;"
    echo "the rounds compared follow. On the simulated desktop (\`bench/courier_sim_bench.cpp\`, the sim"
    echo "compiled with the couriers and with plain calls) every seam call is counted, on a desktop of"
    echo "the same shape."
    echo
    echo "$courier_section"
    echo
    echo "## What a command that changes many rows costs"
    echo
    echo "$rows_section"
    echo
    echo "## Missed targets and their causes"
    echo
    echo "$causes"
} >"$docs/performance.md"

echo
echo "$causes"
echo
echo "wrote $docs/performance.md and $docs/pass-cost.png"
