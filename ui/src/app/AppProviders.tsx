import { ThemeProvider } from '@mui/material/styles';
import type { ReactNode } from 'react';
import { LibraryProvider } from './library/LibraryProvider';
import { innerTheme } from './theme/innerTheme';
import { outerTheme } from './theme/outerTheme';
import { ToastProvider } from './toast/ToastProvider';

export interface AppProvidersProps {
  children?: ReactNode;
}

/** The page-wide providers; the library provider needs the toasts, so it sits inside them. */
export function AppProviders({ children }: AppProvidersProps) {
  return (
    <ThemeProvider theme={outerTheme}>
      <ToastProvider>
        <LibraryProvider>
          <ThemeProvider theme={innerTheme}>{children}</ThemeProvider>
        </LibraryProvider>
      </ToastProvider>
    </ThemeProvider>
  );
}
