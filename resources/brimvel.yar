// Brimvel's own signature rules for macOS programs and scripts.
// Written by the Brimvel team from public reporting on macOS stealers, droppers and
// adware; every pattern is ours. Each rule looks only at files that start like a
// program: a Mach-O image (thin or universal), a "#!" script, or an ELF image.
// version: 2026.12.1
//
// Metadata: "family" names the malware family as the application shows it,
// "description" says in one sentence what the rule looks for.

private rule Brimvel_Program
{
    condition:
        uint32(0) == 0xfeedface or uint32(0) == 0xcefaedfe or
        uint32(0) == 0xfeedfacf or uint32(0) == 0xcffaedfe or
        uint32(0) == 0xcafebabe or uint32(0) == 0xbebafeca or
        uint32(0) == 0x464c457f or
        uint16(0) == 0x2123
}

private rule Brimvel_Script
{
    condition:
        uint16(0) == 0x2123
}

// A harmless marker, like the antivirus test file: a program holding this exact line
// is reported, so that anyone can check that signature scanning works.
rule Brimvel_Test_File
{
    meta:
        family = "Brimvel test file"
        description = "A harmless file made to check that signature scanning works"
    strings:
        $marker = "BRIMVEL-SIGNATURE-TEST-FILE-7F3A9C21-NOT-MALWARE"
    condition:
        Brimvel_Program and $marker
}

// Stealers sold as a service ship one AppleScript that fakes a system password prompt,
// checks the answer against the local directory, then copies browser, keychain and
// wallet data into a staging folder before sending it off.
rule Brimvel_Stealer_FakePrompt_Collector
{
    meta:
        family = "Atomic"
        description = "A password prompt that checks the answer and collects keychain and browser data"
    strings:
        $prompt1 = "display dialog" ascii nocase
        $prompt2 = "hidden answer" ascii nocase
        $check1 = "dscl . authonly" ascii nocase
        $check2 = "dscl /Local/Default -authonly" ascii nocase
        $data1 = "login.keychain-db" ascii
        $data2 = "Cookies.binarycookies" ascii
        $data3 = "Login Data" ascii
        $data4 = "Web Data" ascii
        $data5 = "/Library/Application Support/Exodus" ascii
        $data6 = "Electrum/wallets" ascii
    condition:
        Brimvel_Program and all of ($prompt*) and any of ($check*) and 3 of ($data*)
}

// The same kind of stealer compiled as a Mach-O, carrying its script text and the
// names of the wallet extensions it looks for.
rule Brimvel_Stealer_WalletExtensions
{
    meta:
        family = "Atomic"
        description = "A program that looks for many crypto-wallet browser extensions and the keychain"
    strings:
        $ext1 = "nkbihfbeogaeaoehlefnkodbefgpgknn" ascii  // a popular wallet extension id
        $ext2 = "bfnaelmomeimhlpmgjnjophhpkkoljpa" ascii
        $ext3 = "hnfanknocfeofbddgcijnmhnfnkdnaad" ascii
        $ext4 = "fhbohimaelbohpjbbldcngcnapndodjp" ascii
        $ext5 = "ibnejdfjmmkpcnlpebklmnkoeoihofec" ascii
        $key = "login.keychain-db" ascii
        $browser = "Chrome" ascii
    condition:
        Brimvel_Program and 4 of ($ext*) and $key and $browser
}

// Stealers ask the keychain for the key that decrypts a browser's saved passwords.
rule Brimvel_Stealer_BrowserKey
{
    meta:
        family = "Browser key thief"
        description = "Reads the keychain item that unlocks saved browser passwords and copies browser profiles"
    strings:
        $tool = "find-generic-password" ascii
        $item1 = "Chrome Safe Storage" ascii
        $item2 = "Brave Safe Storage" ascii
        $item3 = "Microsoft Edge Safe Storage" ascii
        $item4 = "Opera Safe Storage" ascii
        $profile = "Default/Login Data" ascii
        $send1 = "curl" ascii
        $send2 = "multipart/form-data" ascii
    condition:
        Brimvel_Program and $tool and 2 of ($item*) and $profile and any of ($send*)
}

// A stealer family that stages its loot under /tmp and zips it for upload.
rule Brimvel_Stealer_TmpStaging
{
    meta:
        family = "Cuckoo"
        description = "Copies keychain, notes and browser data into a temporary folder and zips it for upload"
    strings:
        $osa = "osascript" ascii
        $ditto = "ditto -c -k" ascii
        $zip = "/tmp/out.zip" ascii
        $notes = "group.com.apple.notes" ascii
        $keychain = "Keychains/login.keychain" ascii
        $sys = "system_profiler SPHardwareDataType" ascii
    condition:
        Brimvel_Program and $osa and ($ditto or $zip) and 2 of ($notes, $keychain, $sys)
}

// Shell-script droppers (the Shlayer kind) decrypt an embedded payload with openssl
// and run it straight from memory or from a temporary folder.
rule Brimvel_Dropper_OpensslDecode
{
    meta:
        family = "Shlayer"
        description = "A shell script that decrypts an embedded program with openssl and runs it"
    strings:
        $enc1 = "openssl enc -aes-256-cbc -d" ascii
        $enc2 = "openssl enc -base64 -d -aes-256-cbc" ascii
        $b64 = "-A -base64" ascii
        $run1 = "chmod 777" ascii
        $run2 = "chmod +x" ascii
        $tmp1 = "mktemp" ascii
        $tmp2 = "/tmp/" ascii
        $kill = "killall Terminal" ascii
    condition:
        Brimvel_Script and filesize < 2MB and any of ($enc*) and $b64 and any of ($run*) and
        (any of ($tmp*) or $kill)
}

// Droppers that fetch a second stage from the internet and pipe it into a shell
// while hiding the Terminal window.
rule Brimvel_Dropper_CurlToShellHidden
{
    meta:
        family = "Adload"
        description = "A script that downloads code, runs it without saving it, and closes the Terminal window"
    strings:
        $dl1 = /curl -f?[sSkL]{1,4} [^\n|]{1,200}\| ?(ba|z)?sh/ ascii
        $dl2 = /curl -f?[sSkL]{1,4} [^\n|]{1,200}\| ?python/ ascii
        $hide1 = "killall Terminal" ascii
        $hide2 = "osascript -e 'tell application \"Terminal\" to close" ascii
        $hide3 = "nohup" ascii
    condition:
        Brimvel_Script and filesize < 1MB and any of ($dl*) and 2 of ($hide*)
}

// Adware installers that register a launch agent which keeps a browser extension or a
// search hijacker alive.
rule Brimvel_Adware_LaunchAgentHijacker
{
    meta:
        family = "Bundlore"
        description = "Installs a launch agent that forces a search page or browser extension on the browser"
    strings:
        $agent = "Library/LaunchAgents" ascii
        $load = "launchctl load" ascii
        $hijack1 = "search.yahoo.com/search?" ascii
        $hijack2 = "searchbaron" ascii nocase
        $hijack3 = "ManagedPreferences" ascii
        $hijack4 = "ExtensionInstallForcelist" ascii
        $hijack5 = "HomepageLocation" ascii
    condition:
        Brimvel_Program and $agent and $load and 2 of ($hijack*)
}

// Adware (the Pirrit kind) that injects scripts into Safari through a proxy or
// AppleScript "do JavaScript".
rule Brimvel_Adware_SafariInjector
{
    meta:
        family = "Pirrit"
        description = "Injects advertising scripts into Safari pages"
    strings:
        $safari = "tell application \"Safari\"" ascii
        $inject = "do JavaScript" ascii
        $proxy1 = "networksetup -setwebproxy" ascii
        $proxy2 = "networksetup -setsecurewebproxy" ascii
        $ad = "document.createElement('script')" ascii
    condition:
        Brimvel_Program and (($safari and $inject and $ad) or all of ($proxy*))
}

// Backdoors that make themselves persistent under a name dressed up as Apple's and
// phone home for commands.
rule Brimvel_Backdoor_FakeAppleAgent
{
    meta:
        family = "Fake Apple agent"
        description = "Writes a launch agent with an Apple-looking label and polls a server for commands"
    strings:
        $label1 = "com.apple.softwareupdated.plist" ascii
        $label2 = "com.apple.googlechrome.plist" ascii
        $label3 = "com.apple.systemkeychain-helper" ascii
        $label4 = "com.apple.mdworker.shared.plist" ascii
        $keep = "<key>KeepAlive</key>" ascii
        $agents = "/Library/LaunchAgents/" ascii
        $c2a = "/bin/sh -c" ascii
        $c2b = "popen" ascii
    condition:
        Brimvel_Program and any of ($label*) and $keep and $agents and any of ($c2*)
}

// Downloaders that strip the quarantine attribute from what they fetch before
// opening it, so that the system never asks the user.
rule Brimvel_Dropper_QuarantineStrip
{
    meta:
        family = "Quarantine stripper"
        description = "Downloads a program, removes its quarantine mark and opens it"
    strings:
        $strip1 = "xattr -d com.apple.quarantine" ascii
        $strip2 = "xattr -c" ascii
        $strip3 = "xattr -dr com.apple.quarantine" ascii
        $fetch1 = "curl -o" ascii
        $fetch2 = "curl -L -o" ascii
        $fetch3 = "curl -sLo" ascii
        $open1 = "open -a" ascii
        $open2 = "hdiutil attach" ascii
    condition:
        Brimvel_Script and filesize < 1MB and any of ($strip*) and any of ($fetch*) and any of ($open*)
}

// Python-based information stealers bundled as one script.
rule Brimvel_Stealer_PythonBundle
{
    meta:
        family = "Python stealer"
        description = "A Python script that reads browser passwords and the keychain and sends them away"
    strings:
        $py = "python" ascii
        $sqlite = "import sqlite3" ascii
        $key = "Safe Storage" ascii
        $pbk = "PBKDF2" ascii nocase
        $login = "Login Data" ascii
        $send1 = "requests.post" ascii
        $send2 = "api.telegram.org/bot" ascii
        $send3 = "discord.com/api/webhooks" ascii
    condition:
        Brimvel_Script and $py and $sqlite and $key and $pbk and $login and any of ($send*)
}

// Cryptocurrency miners dropped into user folders and started at login.
rule Brimvel_Miner_Dropped
{
    meta:
        family = "Crypto miner"
        description = "A cryptocurrency miner set up to start at login"
    strings:
        $pool1 = "stratum+tcp://" ascii
        $pool2 = "stratum+ssl://" ascii
        $algo1 = "randomx" ascii nocase
        $algo2 = "cryptonight" ascii nocase
        $persist1 = "LaunchAgents" ascii
        $persist2 = "RunAtLoad" ascii
    condition:
        Brimvel_Program and any of ($pool*) and any of ($algo*) and any of ($persist*)
}

// Reverse shells written into scripts.
rule Brimvel_Backdoor_ReverseShell
{
    meta:
        family = "Reverse shell"
        description = "A script that hands a shell to a remote computer"
    strings:
        $r1 = /(ba|z)?sh -i >& ?\/dev\/tcp\/[0-9a-zA-Z.\-]{1,100}\/[0-9]{1,5}/ ascii
        $r2 = /0<&[0-9]{1,3};exec [0-9]{1,3}<>\/dev\/tcp\// ascii
        $r3 = "socket.socket(socket.AF_INET,socket.SOCK_STREAM)" ascii
        $r4 = "os.dup2(s.fileno(),0)" ascii
        $r5 = "pty.spawn(\"/bin/" ascii
    condition:
        Brimvel_Script and filesize < 1MB and ($r1 or $r2 or ($r3 and $r4) or ($r4 and $r5))
}
