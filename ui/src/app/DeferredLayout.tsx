import { MainLayout } from './MainLayout';
import { QuitConfirmation } from './quit/QuitConfirmation';

export interface DeferredLayoutProps {
  shown: boolean;
}

/**
 * The main layout, in a chunk of its own that loads while the splash plays.
 * The quit question listens from the moment the chunk is there, under the
 * splash too.
 */
export default function DeferredLayout({ shown }: DeferredLayoutProps) {
  return (
    <>
      {shown ? <MainLayout /> : null}
      <QuitConfirmation />
    </>
  );
}
