// The peer of `ostrun -e MSHTML` in bench/browser_replay.sh: Playwright (playwright-core) driving
// Debian's headless Chromium through the wiki session of bench/browser_replay_site.py, every page
// waited for until the network has been idle for 500 ms ("networkidle").
// Usage: node browser_replay.js <playwright-core folder> <site host:port> [contexts]
// With contexts > 1, that many contexts of one browser play the session at once.
'use strict';
const { chromium } = require(process.argv[2]);
const site = 'http://' + process.argv[3];
const contexts = Number(process.argv[4] || 1);

async function session(browser) {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
    const page = await context.newPage();
    const idle = { waitUntil: 'networkidle' };
    await page.goto(site + '/login', idle);
    await page.fill('input[name=user]', 'tester');
    await page.fill('input[name=password]', 'pw');
    await Promise.all([page.waitForURL('**/main', idle), page.click('#login')]);
    await page.goto(site + '/edit?page=Sandbox', idle);
    await page.fill('textarea[name=text]', 'Edited by the bench.');
    await Promise.all([page.waitForURL('**/view?page=Sandbox', idle), page.click('#save')]);
    await page.goto(site + '/view?page=Sandbox', idle);
    await page.goto(site + '/search?q=sandbox', idle);
    await page.goto(site + '/late', idle);
    await page.goto(site + '/poll', idle);
    await page.goto(site + '/logout', idle);
    await context.close();
}

(async () => {
    const browser = await chromium.launch({
        executablePath: '/usr/bin/chromium-headless-shell',
        args: ['--no-sandbox'],
    });
    try {
        await Promise.all(Array.from({ length: contexts }, () => session(browser)));
    } finally {
        await browser.close();
    }
})().catch((error) => {
    console.error(error);
    process.exit(1);
});
