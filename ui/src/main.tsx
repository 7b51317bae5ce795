import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppProviders } from './app/AppProviders';
import { AppShell } from './app/AppShell';
// Style sheet order matters: the toast theme, then the page's own rules, then the faces.
// Every sheet is part of the document's own: a sheet that came with the later
// part of the page would hold the first paint back until it had loaded.
import './app/toast/toast.css';
import './app/page.css';
import './features/library/downloadCard.css';
import '@fontsource/montserrat/400.css';
import '@fontsource/montserrat/700.css';
import '@fontsource/montserrat/900.css';

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <AppProviders>
        <AppShell />
      </AppProviders>
    </StrictMode>,
  );
}
