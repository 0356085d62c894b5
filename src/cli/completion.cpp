// Shell completion scripts. Each one asks the program itself for candidates
// ("PROG __complete WORDS... CURRENT"), so they never go stale when commands
// or flags change. The answer is one "name<TAB>description" per line and a
// last line ":N", where bit 4 of N forbids falling back to file names.
#include <cctype>
#include <string>

#include "cli/command.h"

namespace cli {

namespace {

// Fills the three placeholders of a template. With a program called my-tool, @FN@ becomes my_tool
// and @PROG@ stays my-tool, so the bash function is named __my_tool_complete while the
// registration still uses the real command name.
std::string substitute(std::string text, const std::string& prog, bool descriptions) {
  std::string fn = prog;
  for (auto& c : fn) {
    // The cast matters because isalnum is undefined for negative char values, which bytes above
    // 127 can be where char is signed.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  auto replaceAll = [&](const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that itself contains the
    // placeholder is not expanded again and the loop ends.
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
      text.replace(pos, from.size(), to);
    }
  };
  replaceAll("@FN@", fn);
  replaceAll("@PROG@", prog);
  replaceAll("@DESC@", descriptions ? "1" : "0");
  return text;
}

// Sends the words between the program and the cursor, then the current word, even when that is
// empty. For "PROG completion b" COMP_CWORD is 2, so the slice holds "completion" and cur is "b".
// The directive is the text after the last colon, and a non-numeric one counts as 0. Just the part
// before the tab is used, so the descriptions choice does not alter this script.
const char* kBash = R"(# bash completion for @PROG@
# Load with: source <(@PROG@ completion bash)
__@FN@_complete() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local -a request=("${COMP_WORDS[@]:1:COMP_CWORD-1}")
    local answer
    answer=$("${COMP_WORDS[0]}" __complete "${request[@]}" "$cur" 2>/dev/null) || return 0
    local directive=${answer##*:}
    [[ $directive =~ ^[0-9]+$ ]] || directive=0
    COMPREPLY=()
    local line name
    while IFS= read -r line; do
        [[ -z $line || $line == :* ]] && continue
        name=${line%%$'\t'*}
        [[ $name == "$cur"* ]] && COMPREPLY+=("$name")
    done <<< "$answer"
    if (( ${#COMPREPLY[@]} == 0 && (directive & 4) == 0 )); then
        compopt -o default 2>/dev/null
    fi
    return 0
}
complete -F __@FN@_complete @PROG@
)";

// Zsh arrays start at 1, so words[2,CURRENT] is everything after the program up to and including
// the current word. The last answer line is the directive and the rest are candidates. Colons in
// names are escaped because _describe splits name from description at the first bare colon. The
// closing test calls the function when the file was autoloaded as its body, and registers it with
// compdef when the file was sourced.
const char* kZsh = R"(#compdef @PROG@
# zsh completion for @PROG@
# Load with: source <(@PROG@ completion zsh)
_@FN@() {
    local -a request answer described
    local out line name desc directive
    request=("${(@)words[2,CURRENT]}")
    out=$("${words[1]}" __complete "${request[@]}" 2>/dev/null) || return 1
    answer=("${(@f)out}")
    directive=${answer[-1]#:}
    for line in "${(@)answer[1,-2]}"; do
        [[ -z $line ]] && continue
        name=${line%%$'\t'*}
        desc=""
        if (( @DESC@ )) && [[ $line == *$'\t'* ]]; then desc=${line#*$'\t'}; fi
        described+=("${name//:/\\:}${desc:+:$desc}")
    done
    if (( ${#described} )); then
        _describe -t values '@PROG@' described
    elif (( (directive & 4) == 0 )); then
        _files
    fi
}
if [[ ${funcstack[1]} == _@FN@ ]]; then
    _@FN@ "$@"
else
    compdef _@FN@ @PROG@
fi
)";

// Fish splits command output into one list item per line, so the loop sees whole candidates and
// drops the directive line. Fish itself reads a tab as the start of a description, so with @DESC@
// at 0 the tab and what follows are cut.
const char* kFish = R"(# fish completion for @PROG@
# Load with: @PROG@ completion fish | source
function __@FN@_candidates
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l answer ($tokens[1] __complete $tokens[2..-1] "$current" 2>/dev/null)
    for line in $answer
        string match -q -r '^:' -- $line; and continue
        if test @DESC@ -eq 1
            echo $line
        else
            string replace -r '\t.*' '' -- $line
        end
    end
end
complete -c @PROG@ -f -a '(__@FN@_candidates)'
)";

// An empty current word is announced through an environment variable that Runner::complete()
// reads, and the finally block removes it so later program runs do not see it. Otherwise the last
// element is replaced by the word up to the cursor. CompletionResult rejects an empty tooltip, so
// the name stands in when there is no description.
const char* kPowershell = R"(# powershell completion for @PROG@
# Load with: @PROG@ completion powershell | Out-String | Invoke-Expression
Register-ArgumentCompleter -Native -CommandName '@PROG@' -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)
    $elements = @($commandAst.CommandElements | ForEach-Object { $_.Extent.Text })
    $program = $elements[0]
    $request = @($elements | Select-Object -Skip 1)
    if ($wordToComplete -eq '') {
        # Some PowerShell versions drop empty native arguments: announce it instead.
        $env:PLINTHOR_COMPLETE_NEXT_WORD = '1'
    } else {
        $request = @($request | Select-Object -SkipLast 1) + $wordToComplete
    }
    try {
        $answer = @(& $program __complete @request 2>$null)
    } finally {
        Remove-Item Env:PLINTHOR_COMPLETE_NEXT_WORD -ErrorAction SilentlyContinue
    }
    foreach ($line in $answer) {
        if ($line -like ':*' -or $line -eq '') { continue }
        $parts = $line -split "`t", 2
        $name = $parts[0]
        $desc = if (@DESC@ -eq 1 -and $parts.Count -gt 1 -and $parts[1]) { $parts[1] } else { $name }
        if ($name -like "$wordToComplete*") {
            [System.Management.Automation.CompletionResult]::new($name, $name, 'ParameterValue', $desc)
        }
    }
}
)";

}  // namespace

// The shell name is compared exactly, and an unknown one gives an empty string rather than an
// error.
std::string completionScript(const Command& root, std::string_view shell, bool descriptions) {
  const std::string prog = root.name();
  if (shell == "bash") return substitute(kBash, prog, descriptions);
  if (shell == "zsh") return substitute(kZsh, prog, descriptions);
  if (shell == "fish") return substitute(kFish, prog, descriptions);
  if (shell == "powershell") return substitute(kPowershell, prog, descriptions);
  return {};
}

}  // namespace cli
